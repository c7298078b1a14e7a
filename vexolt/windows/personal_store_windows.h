#ifndef VEXOLT_WINDOWS_PERSONAL_STORE_WINDOWS_H_
#define VEXOLT_WINDOWS_PERSONAL_STORE_WINDOWS_H_

// What listing and signing share of the current user's personal store: opening it, reading the key
// property of a certificate without opening the key, and the system's text for an error.

#include <windows.h>
#include <wincrypt.h>

#include <base_win/win32_owners.h>

#include <optional>
#include <string>

namespace vexolt {

// The STORE_ERROR messages, before the system's text.
inline constexpr char kStoreUnopenedMessage[] = "Couldn't open the personal certificate store (CurrentUser\\MY)";
inline constexpr char kStoreUnreadMessage[] = "Couldn't read the personal certificate store (CurrentUser\\MY)";

// CurrentUser\MY, read-only; empty when it cannot be opened (GetLastError says why). A store that was
// never created is not created here: listing only reads.
UniqueCertStore OpenPersonalStore();

// CERT_KEY_PROV_INFO_PROP_ID of |certificate|: where its private key lives.
struct KeyProviderInfo {
  std::wstring container;
  // Empty when the property names no provider.
  std::wstring provider;
  // 0 for a key of a CNG key storage provider, else the CryptoAPI provider type (PROV_RSA_FULL, ...).
  DWORD provider_type = 0;
  // CryptAcquireContext's flags for the container (CRYPT_MACHINE_KEYSET, CRYPT_SILENT) among others.
  DWORD flags = 0;
  DWORD key_spec = 0;
};
std::optional<KeyProviderInfo> ReadKeyProviderInfo(PCCERT_CONTEXT certificate);

// Whether |certificate| names a private key: the provider property, or a CNG key handle already set on
// the context (CERT_NCRYPT_KEY_HANDLE_PROP_ID, which lives only in a process's memory).
bool NamesPrivateKey(PCCERT_CONTEXT certificate);

// The system's message for |error| (a Win32 error or an HRESULT) as UTF-8 on one line, without its
// final line end; empty when the system has none.
std::string SystemErrorText(DWORD error);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_PERSONAL_STORE_WINDOWS_H_
