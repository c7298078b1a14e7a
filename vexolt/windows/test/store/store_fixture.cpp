// store_fixture: fills the current user's personal store (CurrentUser\MY) of the Wine prefix it runs in
// with the tests' certificates, and their keys with them, as Windows keeps keys imported long ago: in
// named containers of a CryptoAPI provider, named by each certificate's CERT_KEY_PROV_INFO_PROP_ID.
//
//     store_fixture MANIFEST
//
// MANIFEST (UTF-8) holds one certificate a line, its fields separated by "|":
//     CERTIFICATE.der|KEY.pvk|CONTAINER|PROVIDER[|signature]
// KEY.pvk is a PVK file as `openssl rsa -outform PVK -pvk-none` writes it: a 24-byte header, then the
// PRIVATEKEYBLOB, imported into CONTAINER of PROVIDER ("aes": the enhanced RSA and AES provider,
// PROV_RSA_AES; "full": the older enhanced provider, PROV_RSA_FULL) as its exchange key. An empty KEY
// with a CONTAINER names a container without importing anything; empty KEY and CONTAINER add the
// certificate without a key. A last field "signature" makes the property name the container's
// signature key (AT_SIGNATURE) where the imported key is its exchange key. The store is closed at the end, which writes it where other processes
// see it. Exit status 0 when every line was done; 1, with the failing step on standard error, else.

#include <windows.h>
#include <wincrypt.h>

#include <base_win/utf.h>
#include <base_win/win32_owners.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPvkHeaderBytes = 24;

struct Line {
  std::string certificate;
  std::string key;
  std::string container;
  std::string provider;
  std::string key_spec;
};

std::optional<std::vector<BYTE>> FileBytes(const std::string& utf8_path) {
  const std::optional<std::wstring> path = Utf16FromUtf8(utf8_path);
  if (!path) return std::nullopt;
  std::ifstream file(path->c_str(), std::ios::binary);
  if (!file) return std::nullopt;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool Fail(const std::string& step) {
  const DWORD error = GetLastError();
  std::cerr << "store_fixture: " << step << " failed, error 0x" << std::hex << error << std::dec << std::endl;
  return false;
}

struct Provider {
  const wchar_t* name;
  DWORD type;
};

std::optional<Provider> ProviderNamed(const std::string& name) {
  if (name == "aes") return Provider{MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES};
  if (name == "full") return Provider{MS_ENHANCED_PROV_W, PROV_RSA_FULL};
  return std::nullopt;
}

bool ImportKey(const std::string& key_path, const std::wstring& container, const Provider& provider) {
  const std::optional<std::vector<BYTE>> pvk = FileBytes(key_path);
  if (!pvk || pvk->size() <= kPvkHeaderBytes) return Fail("reading " + key_path);
  HCRYPTPROV handle = 0;
  if (!CryptAcquireContextW(&handle, container.c_str(), provider.name, provider.type, CRYPT_NEWKEYSET)) {
    return Fail("making the key container for " + key_path);
  }
  const UniqueCryptProvider owned_provider(handle);
  HCRYPTKEY key = 0;
  if (!CryptImportKey(handle, pvk->data() + kPvkHeaderBytes, static_cast<DWORD>(pvk->size() - kPvkHeaderBytes), 0, 0,
                      &key)) {
    return Fail("importing " + key_path);
  }
  const UniqueCryptKey owned_key(key);
  return true;
}

bool AddLine(HCERTSTORE store, const Line& line) {
  const std::optional<std::vector<BYTE>> certificate = FileBytes(line.certificate);
  if (!certificate) return Fail("reading " + line.certificate);
  std::wstring container;
  std::optional<Provider> provider;
  if (!line.container.empty()) {
    container = Utf16FromUtf8(line.container).value_or(L"");
    provider = ProviderNamed(line.provider);
    if (container.empty() || !provider) return Fail("reading the container and provider of " + line.certificate);
    if (!line.key.empty() && !ImportKey(line.key, container, *provider)) return false;
  }
  PCCERT_CONTEXT added = nullptr;
  if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, certificate->data(),
                                        static_cast<DWORD>(certificate->size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                        &added)) {
    return Fail("adding " + line.certificate);
  }
  const UniqueCertificateContext owned_certificate(added);
  if (provider) {
    CRYPT_KEY_PROV_INFO info{};
    info.pwszContainerName = container.data();
    info.pwszProvName = const_cast<wchar_t*>(provider->name);
    info.dwProvType = provider->type;
    info.dwKeySpec = line.key_spec == "signature" ? AT_SIGNATURE : AT_KEYEXCHANGE;
    if (!CertSetCertificateContextProperty(added, CERT_KEY_PROV_INFO_PROP_ID, 0, &info)) {
      return Fail("naming the key of " + line.certificate);
    }
  }
  return true;
}

std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  std::istringstream stream(text);
  std::string field;
  while (std::getline(stream, field, '|')) fields.push_back(field);
  if (!text.empty() && text.back() == '|') fields.emplace_back();
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: store_fixture MANIFEST" << std::endl;
    return 1;
  }
  std::ifstream manifest(argv[1]);
  if (!manifest) {
    std::cerr << "store_fixture: cannot read " << argv[1] << std::endl;
    return 1;
  }
  const UniqueCertStore store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY"));
  if (!store) {
    Fail("opening CurrentUser\\MY");
    return 1;
  }
  std::string text;
  while (std::getline(manifest, text)) {
    if (text.empty()) continue;
    std::vector<std::string> fields = Fields(text);
    fields.resize(5);
    if (!AddLine(store.get(), Line{fields[0], fields[1], fields[2], fields[3], fields[4]})) return 1;
  }
  return 0;
}
