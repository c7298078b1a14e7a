// "signWithCertificate": the certificate is found in the current user's personal store by its
// thumbprint, its private key opened through the key's own provider (a CNG key storage provider
// preferred, else CryptoAPI), and the data hashed and signed there with RSA PKCS#1 v1.5. A smart card's
// provider asks for its PIN itself, in front of the program's window. The data and the signature are
// never written anywhere; the key and the store are given back before the answer.

#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>
#include <openssl/evp.h>

#include <base_win/win32_owners.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <variant>
#include <vector>

#include "certificate_store.h"
#include "personal_store_windows.h"
#include "store_reply.h"
#include "store_request.h"

namespace vexolt {

namespace {

static_assert(CALG_SHA1 == 0x8004 && CALG_SHA_256 == 0x800C && CALG_SHA_384 == 0x800D && CALG_SHA_512 == 0x800E,
              "the algorithm table spells wincrypt.h's hash identifiers");

constexpr char kNotFoundMessage[] = "No certificate with this thumbprint in the personal certificate store";
constexpr char kNoKeyMessage[] = "The certificate has no private key";
constexpr char kUnopenedKeyMessage[] = "Couldn't open the certificate's private key";
constexpr char kNotRsaMessage[] = "The certificate's key is not an RSA key: only RSA keys sign here";
constexpr char kShortKeyMessage[] = "The certificate's key is too short for this algorithm";
constexpr char kCancelledMessage[] = "The signature was cancelled in the key provider's prompt";
constexpr char kSigningMessage[] = "Couldn't sign with the certificate's key";

using Signature = std::variant<std::vector<std::uint8_t>, StoreError>;

StoreError SystemError(const char* code, const char* what, DWORD error) {
  return StoreError{code, WithSystemText(what, SystemErrorText(error), error)};
}

// A failure while signing: the user's cancel in the provider's prompt, or anything else.
StoreError SigningFailure(DWORD error) {
  if (IsCancellation(error)) {
    return StoreError{kCancelledCode, kCancelledMessage};
  }
  return SystemError(kSigningErrorCode, kSigningMessage, error);
}

// The window a provider's prompt is to be shown in front of: the plugin answers on the thread of the
// program's window, so the active window of this thread, else its first visible unowned top-level
// window; none in a program without a window (vexolt-cli), where the prompt stands on its own.
HWND PromptOwner() {
  if (HWND active = GetActiveWindow()) {
    return GetAncestor(active, GA_ROOT);
  }
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found_address) -> BOOL {
        if (IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
          *reinterpret_cast<HWND*>(found_address) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// CryptoAPI: the provider hashes and signs; its signature comes least significant byte first. The
// older providers (PROV_RSA_FULL, where keys imported long ago live) know no SHA-2 hash: the same
// container is then opened through the AES provider, which holds the same keys and knows them.
Signature SignWithCryptoApi(HCRYPTPROV provider, DWORD key_spec, PCCERT_CONTEXT certificate,
                            const SignRequest& request) {
  const ALG_ID hash_algorithm = static_cast<ALG_ID>(request.algorithm->crypto_api_hash);
  UniqueCryptProvider aes_provider;
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, hash_algorithm, 0, 0, &hash)) {
    const DWORD error = GetLastError();
    const std::optional<KeyProviderInfo> info = ReadKeyProviderInfo(certificate);
    if (error != static_cast<DWORD>(NTE_BAD_ALGID) || !info || info->provider_type == 0) {
      return SigningFailure(error);
    }
    HCRYPTPROV reopened = 0;
    if (!CryptAcquireContextW(&reopened, info->container.c_str(), MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                              info->flags & (CRYPT_MACHINE_KEYSET | CRYPT_SILENT))) {
      return SigningFailure(GetLastError());
    }
    aes_provider.reset(reopened);
    if (!CryptCreateHash(reopened, hash_algorithm, 0, 0, &hash)) {
      return SigningFailure(GetLastError());
    }
  }
  const UniqueCryptHash owned_hash(hash);
  // At most kMaxSignedDataBytes, which a DWORD holds.
  if (!CryptHashData(hash, request.data->data(), static_cast<DWORD>(request.data->size()), 0)) {
    return SigningFailure(GetLastError());
  }
  DWORD size = 0;
  if (!CryptSignHashW(hash, key_spec, nullptr, 0, nullptr, &size)) {
    return SigningFailure(GetLastError());
  }
  std::vector<std::uint8_t> signature(size);
  if (!CryptSignHashW(hash, key_spec, nullptr, 0, signature.data(), &size)) {
    return SigningFailure(GetLastError());
  }
  signature.resize(size);
  return BigEndianFromLittleEndian(std::move(signature));
}

// NCrypt: the caller hashes, the key storage provider signs, most significant byte first.
// Not run by the tests: Wine 8 gives no NCrypt handle for a certificate of the store (its key storage
// provider cannot open a key again), so only the CryptoAPI path runs under Wine.
Signature SignWithNCrypt(NCRYPT_KEY_HANDLE key, const SignRequest& request) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_size = 0;
  if (!EVP_Digest(request.data->data(), request.data->size(), digest, &digest_size,
                  EVP_get_digestbyname(request.algorithm->openssl_digest), nullptr)) {
    return SigningFailure(static_cast<DWORD>(NTE_BAD_ALGID));
  }
  BCRYPT_PKCS1_PADDING_INFO padding{request.algorithm->cng_hash};
  DWORD size = 0;
  SECURITY_STATUS status = NCryptSignHash(key, &padding, digest, digest_size, nullptr, 0, &size, NCRYPT_PAD_PKCS1_FLAG);
  if (status != ERROR_SUCCESS) {
    return SigningFailure(static_cast<DWORD>(status));
  }
  std::vector<std::uint8_t> signature(size);
  status = NCryptSignHash(key, &padding, digest, digest_size, signature.data(), size, &size, NCRYPT_PAD_PKCS1_FLAG);
  if (status != ERROR_SUCCESS) {
    return SigningFailure(static_cast<DWORD>(status));
  }
  signature.resize(size);
  return signature;
}

Signature Sign(const SignRequest& request) {
  const UniqueCertStore store = OpenPersonalStore();
  if (!store) {
    return SystemError(kStoreErrorCode, kStoreUnopenedMessage, GetLastError());
  }
  CRYPT_HASH_BLOB thumbprint{static_cast<DWORD>(request.thumbprint.size()),
                             const_cast<BYTE*>(request.thumbprint.data())};
  const UniqueCertificateContext certificate(CertFindCertificateInStore(
      store.get(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &thumbprint, nullptr));
  if (!certificate) {
    const DWORD error = GetLastError();
    // The end of the store without a match, and nothing else, is "not found".
    if (error != static_cast<DWORD>(CRYPT_E_NOT_FOUND)) {
      return SystemError(kStoreErrorCode, kStoreUnreadMessage, error);
    }
    return StoreError{kCertificateNotFoundCode, kNotFoundMessage};
  }
  if (!NamesPrivateKey(certificate.get())) {
    return StoreError{kNoPrivateKeyCode, kNoKeyMessage};
  }
  // Known from the certificate, before the key is opened: no prompt for a key that cannot serve.
  const char* key_algorithm = certificate->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId;
  if (!key_algorithm || std::strcmp(key_algorithm, szOID_RSA_RSA) != 0) {
    return StoreError{kUnsupportedAlgorithmCode, kNotRsaMessage};
  }
  // Wine's rsaenh writes past its buffer when asked for a signature the key cannot hold; Windows
  // answers NTE_BAD_LEN. Either way the answer is known from the certificate. A length the system
  // cannot read (0) is left to the provider.
  const DWORD modulus_bits =
      CertGetPublicKeyLength(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, &certificate->pCertInfo->SubjectPublicKeyInfo);
  if (modulus_bits != 0 && !KeyCanSign(modulus_bits, *request.algorithm)) {
    return StoreError{kSigningErrorCode, kShortKeyMessage};
  }

  HWND owner = PromptOwner();
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
  DWORD key_spec = 0;
  BOOL caller_frees = FALSE;
  const DWORD flags = CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG | (owner ? CRYPT_ACQUIRE_WINDOW_HANDLE_FLAG : 0);
  if (!CryptAcquireCertificatePrivateKey(certificate.get(), flags, owner ? &owner : nullptr, &key, &key_spec,
                                         &caller_frees)) {
    const DWORD error = GetLastError();
    if (IsCancellation(error)) {
      return StoreError{kCancelledCode, kCancelledMessage};
    }
    // A token that is not plugged in, a container that is gone.
    return SystemError(kNoPrivateKeyCode, kUnopenedKeyMessage, error);
  }
  // A handle the caller does not free belongs to the certificate context, which goes with it.
  if (key_spec == CERT_NCRYPT_KEY_SPEC) {
    const UniqueNCryptObject owned_key(caller_frees ? key : 0);
    return SignWithNCrypt(key, request);
  }
  const UniqueCryptProvider owned_provider(caller_frees ? key : 0);
  return SignWithCryptoApi(key, key_spec, certificate.get(), request);
}

}  // namespace

void SignWithCertificate(const flutter::EncodableMap* arguments, std::unique_ptr<StoreResult> result) {
  const std::variant<SignRequest, StoreError> request = ReadSignRequest(arguments);
  if (const auto* refused = std::get_if<StoreError>(&request)) {
    result->Error(refused->code, refused->message);
    return;
  }
  Signature signature = Sign(std::get<SignRequest>(request));
  if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&signature)) {
    result->Success(flutter::EncodableValue(std::move(*bytes)));
  } else {
    const StoreError& error = std::get<StoreError>(signature);
    result->Error(error.code, error.message);
  }
}

}  // namespace vexolt
