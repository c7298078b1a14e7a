# Imports the libcrypto that scripts/openssl-native.sh builds for this machine as the target
# OpenSSL::Crypto, in place of the system's older release. OPENSSL_NATIVE_PREFIX is the prefix that
# script prints. The library lies outside the system's folders, so CMake gives every program and
# module linked against it an RPATH to its folder, and they load it rather than the system's; the
# old-style RPATH, which LD_LIBRARY_PATH does not override.
# OPENSSL_NATIVE_COMMAND is that build's openssl command line, which runs on this machine for the
# tests of every build, the Windows one included.
# libcrypto has the legacy provider built in, as on Windows (see OpenSSLWindows.cmake).
include_guard(GLOBAL)

set(OPENSSL_NATIVE_PREFIX "" CACHE PATH "Install prefix printed by scripts/openssl-native.sh")

if(NOT OPENSSL_NATIVE_PREFIX)
  message(FATAL_ERROR
    "OPENSSL_NATIVE_PREFIX is not set: configure with "
    "-DOPENSSL_NATIVE_PREFIX=\"$(scripts/openssl-native.sh)\"")
endif()

set(OPENSSL_NATIVE_COMMAND "${OPENSSL_NATIVE_PREFIX}/bin/openssl")
set(_openssl_native_library "${OPENSSL_NATIVE_PREFIX}/lib/libcrypto.so.3")
set(_openssl_native_include "${OPENSSL_NATIVE_PREFIX}/include")

foreach(_openssl_native_file
    "${OPENSSL_NATIVE_COMMAND}" "${_openssl_native_library}" "${_openssl_native_include}/openssl/opensslv.h")
  if(NOT EXISTS "${_openssl_native_file}")
    message(FATAL_ERROR
      "OPENSSL_NATIVE_PREFIX (${OPENSSL_NATIVE_PREFIX}) holds no build of OpenSSL for this machine: "
      "${_openssl_native_file} is missing. Run scripts/openssl-native.sh and pass the prefix it prints.")
  endif()
endforeach()

if(NOT WIN32)
  add_library(OpenSSL::Crypto SHARED IMPORTED)
  set_target_properties(OpenSSL::Crypto PROPERTIES
    IMPORTED_LOCATION "${_openssl_native_library}"
    IMPORTED_SONAME "libcrypto.so.3"
    INTERFACE_LINK_OPTIONS "LINKER:--disable-new-dtags"
    INTERFACE_INCLUDE_DIRECTORIES "${_openssl_native_include}")
endif()

unset(_openssl_native_file)
unset(_openssl_native_library)
unset(_openssl_native_include)
