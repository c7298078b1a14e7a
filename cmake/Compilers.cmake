# What each compiler is told, in its own words. GCC and Clang (mingw-w64 and the native builds) and
# MSVC (a Visual Studio build of the Windows targets) take different flags; none of them is passed to
# the resource compiler.

if(MSVC)
  # Warnings on; sources and string literals in UTF-8; standard conformance.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:/W4;/utf-8>" "$<$<COMPILE_LANGUAGE:CXX>:/permissive->")
else()
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wpedantic>")
endif()

# torquenix_wide_program(<target>): a Windows program that starts at wWinMain and calls the wide forms
# of the system's functions. MSVC's linker picks the wide entry by itself; GCC and Clang need
# -municode for the C runtime to start there.
function(torquenix_wide_program target)
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE)
  if(NOT MSVC)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()
