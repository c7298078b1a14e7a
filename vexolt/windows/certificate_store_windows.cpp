// "listCertificates" over the current user's personal store. Listing reads what the store keeps of
// each certificate, its encoding and its key property, and never opens a key: no provider is loaded,
// no prompt shows and no card is touched.

#include <windows.h>
#include <wincrypt.h>

#include <base_win/utf.h>

#include <utility>

#include "certificate_store.h"
#include "personal_store_windows.h"
#include "store_certificate.h"
#include "store_reply.h"
#include "store_request.h"

namespace vexolt {

namespace {


StoreKeyName ReadKeyName(PCCERT_CONTEXT certificate) {
  StoreKeyName key;
  key.present = NamesPrivateKey(certificate);
  if (const std::optional<KeyProviderInfo> info = ReadKeyProviderInfo(certificate); info && !info->provider.empty()) {
    key.provider = Utf8FromUtf16(info->provider);
  }
  return key;
}

void ReplyWithSystemError(StoreResult& result, const char* code, const char* what, DWORD error) {
  result.Error(code, WithSystemText(what, SystemErrorText(error), error));
}

}  // namespace

void ListCertificates(const flutter::EncodableValue* arguments, std::unique_ptr<StoreResult> result) {
  if (const std::optional<StoreError> refused = CheckListArguments(arguments)) {
    result->Error(refused->code, refused->message);
    return;
  }
  const UniqueCertStore store = OpenPersonalStore();
  if (!store) {
    ReplyWithSystemError(*result, kStoreErrorCode, kStoreUnopenedMessage, GetLastError());
    return;
  }
  flutter::EncodableList certificates;
  // Each call of the enumeration frees the context it is given; the last one, which gives none, has
  // freed them all.
  PCCERT_CONTEXT certificate = nullptr;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    certificate = CertEnumCertificatesInStore(store.get(), certificate);
    if (!certificate) {
      break;
    }
    const std::optional<StoreCertificate> read =
        ReadStoreCertificate(certificate->pbCertEncoded, certificate->cbCertEncoded);
    if (!read) {
      OutputDebugStringW(L"vexolt_plugin: listCertificates left out a certificate of CurrentUser\\MY that it "
                         L"cannot decode\n");
      continue;
    }
    certificates.emplace_back(CertificateEntry(*read, ReadKeyName(certificate)));
  }
  // The end of the store, and nothing else, ends the enumeration without an error.
  const DWORD error = GetLastError();
  if (error != ERROR_SUCCESS && error != static_cast<DWORD>(CRYPT_E_NOT_FOUND) && error != ERROR_NO_MORE_FILES) {
    ReplyWithSystemError(*result, kStoreErrorCode, kStoreUnreadMessage, error);
    return;
  }
  result->Success(flutter::EncodableValue(std::move(certificates)));
}

}  // namespace vexolt
