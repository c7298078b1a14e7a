# Header-only libraries of the build machine (nlohmann/json, CLI11) for the Windows build. Only their
# own folders are linked into one build-tree include directory, so that no other Linux header can
# take the place of a Windows one.
#
# torquenix_host_headers(<target> <folder>...): puts /usr/include/<folder> on <target>'s include path,
# and records the folders on the target (TORQUENIX_HOST_HEADERS): the third-party notices list the
# package of each one in every shipped file built with the target (cmake/Bundle.cmake).
include_guard(GLOBAL)

function(torquenix_host_headers target)
  set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${host_headers})
  foreach(folder IN LISTS ARGN)
    if(NOT IS_DIRECTORY /usr/include/${folder})
      message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/deps.sh")
    endif()
    if(NOT EXISTS ${host_headers}/${folder})
      file(CREATE_LINK /usr/include/${folder} ${host_headers}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} SYSTEM PUBLIC ${host_headers})
  set_property(TARGET ${target} APPEND PROPERTY TORQUENIX_HOST_HEADERS ${ARGN})
endfunction()
