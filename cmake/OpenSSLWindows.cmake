# Imports the libcrypto that scripts/openssl-windows.sh cross-builds for 64-bit Windows as the
# target OpenSSL::Crypto. OPENSSL_WINDOWS_PREFIX is the prefix that script prints.
# OPENSSL_WINDOWS_CRYPTO_DLL is the full path of the DLL, which has to lie beside every program that
# loads a module linked against it.
# The DLL has the legacy provider built in; a program that opens legacy-encrypted PKCS#12 bundles
# loads it with OSSL_PROVIDER_load(NULL, "legacy") and, because loading a provider explicitly stops
# the implicit one, also OSSL_PROVIDER_load(NULL, "default").
include_guard(GLOBAL)

set(OPENSSL_WINDOWS_PREFIX "" CACHE PATH "Install prefix printed by scripts/openssl-windows.sh")

if(NOT OPENSSL_WINDOWS_PREFIX)
  message(FATAL_ERROR
    "OPENSSL_WINDOWS_PREFIX is not set: configure with "
    "-DOPENSSL_WINDOWS_PREFIX=\"$(scripts/openssl-windows.sh)\"")
endif()

set(OPENSSL_WINDOWS_CRYPTO_DLL "${OPENSSL_WINDOWS_PREFIX}/bin/libcrypto-3-x64.dll")
set(_openssl_windows_implib "${OPENSSL_WINDOWS_PREFIX}/lib/libcrypto.dll.a")
set(_openssl_windows_include "${OPENSSL_WINDOWS_PREFIX}/include")

foreach(_openssl_windows_file
    "${OPENSSL_WINDOWS_CRYPTO_DLL}" "${_openssl_windows_implib}"
    "${_openssl_windows_include}/openssl/opensslv.h")
  if(NOT EXISTS "${_openssl_windows_file}")
    message(FATAL_ERROR
      "OPENSSL_WINDOWS_PREFIX (${OPENSSL_WINDOWS_PREFIX}) holds no Windows build of libcrypto: "
      "${_openssl_windows_file} is missing. Run scripts/openssl-windows.sh and pass the prefix it prints.")
  endif()
endforeach()

add_library(OpenSSL::Crypto SHARED IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION "${OPENSSL_WINDOWS_CRYPTO_DLL}"
  IMPORTED_IMPLIB "${_openssl_windows_implib}"
  INTERFACE_INCLUDE_DIRECTORIES "${_openssl_windows_include}")

unset(_openssl_windows_file)
unset(_openssl_windows_implib)
unset(_openssl_windows_include)
