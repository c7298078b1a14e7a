#include "personal_store_windows.h"

#include <base_win/utf.h>

#include <vector>

namespace vexolt {

UniqueCertStore OpenPersonalStore() {
  return UniqueCertStore(CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, 0,
      CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG, L"MY"));
}

std::optional<KeyProviderInfo> ReadKeyProviderInfo(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
      size < sizeof(CRYPT_KEY_PROV_INFO)) {
    return std::nullopt;
  }
  // The structure and the texts it points to, in one block aligned for the structure.
  std::vector<CRYPT_KEY_PROV_INFO> block((size + sizeof(CRYPT_KEY_PROV_INFO) - 1) / sizeof(CRYPT_KEY_PROV_INFO));
  if (!CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, block.data(), &size)) {
    return std::nullopt;
  }
  const CRYPT_KEY_PROV_INFO& property = block.front();
  KeyProviderInfo info;
  info.container = property.pwszContainerName ? property.pwszContainerName : L"";
  info.provider = property.pwszProvName ? property.pwszProvName : L"";
  info.provider_type = property.dwProvType;
  info.flags = property.dwFlags;
  info.key_spec = property.dwKeySpec;
  return info;
}

bool NamesPrivateKey(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  return CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) ||
         CertGetCertificateContextProperty(certificate, CERT_NCRYPT_KEY_HANDLE_PROP_ID, nullptr, &size);
}

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const UniqueLocalMemory<wchar_t> owned_text(text);
  if (length == 0 || !text) {
    return std::string();
  }
  std::wstring line(text, length);
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r' || line.back() == L' ')) {
    line.pop_back();
  }
  for (wchar_t& character : line) {
    if (character == L'\r' || character == L'\n') character = L' ';
  }
  return Utf8FromUtf16(line).value_or(std::string());
}

}  // namespace vexolt
