// The certificate plugin: answers "getCertificate" on the method channel "vexolt" with the fields of a
// password-protected PKCS#12 bundle, opened with OpenSSL; "listCertificates" and "signWithCertificate"
// work on the certificates of the user's personal store (certificate_store.h).

#include "vexolt_plugin/vexolt_plugin.h"

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_channel.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <torquenix/shared_names.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "asn1_time.h"
#include "bounded_pkcs12.h"
#include "certificate_store.h"
#include "name_entries.h"
#include "openssl_owners.h"
#include "pem_text.h"
#include "pkcs12_decoding.h"
#include "pkcs12_limits.h"

namespace {

// What the reply observer is told for a method the plugin does not know: the name came from outside.
constexpr char kOtherMethod[] = "other";

constexpr char kBadArgumentsCode[] = "BAD_ARGUMENTS";
constexpr char kBadArgumentsMessage[] =
    "Expected the arguments \"certificate\" (a byte list) and \"password\" (a string)";
constexpr char kCertificateErrorCode[] = "CERTIFICATE_ERROR";
constexpr char kUnreadableFileMessage[] = "Couldn't read the certificate file";
constexpr char kNotPkcs12Message[] = "Couldn't embed the certificate";
constexpr char kUnreadableExpiryMessage[] = "Couldn't read the certificate's expiry date";
constexpr char kUnwritableCertificateMessage[] = "Couldn't write the certificate as PEM text";
constexpr char kUnwritableKeyMessage[] = "Couldn't write the private key as PEM text";
constexpr char kNoProvidersMessage[] = "Couldn't load OpenSSL's default and legacy algorithms";
constexpr char kTooLargeMessage[] = "Couldn't open the certificate: the file is too large";
constexpr char kTooMuchWorkMessage[] = "Couldn't open the certificate: its protection asks for too many iterations";
constexpr char kTooManyCertificatesMessage[] = "Couldn't open the certificate: the file holds too many certificates";
constexpr char kTooManyKeysMessage[] = "Couldn't open the certificate: the file holds too many keys";
constexpr char kUnsupportedMessage[] = "Couldn't open the certificate: its protection is not supported";
constexpr char kTooManyItemsMessage[] = "Couldn't open the certificate: the file holds too many items";
constexpr char kUnsupportedKeyMessage[] = "Couldn't open the certificate: its key is not supported";
constexpr char kOutOfMemoryMessage[] = "Couldn't open the certificate: not enough memory";
constexpr char kPasswordTooLongMessage[] = "Couldn't open the certificate: the password is too long";
constexpr char kBadPasswordCode[] = "BAD_PASSWORD";
constexpr char kBadPasswordMessage[] = "Invalid password";

using flutter::EncodableMap;
using flutter::EncodableValue;
using CertificateResult = flutter::MethodResult<EncodableValue>;
using vexolt::Asn1TimeToSeconds;
using vexolt::Pkcs12Ptr;
using vexolt::ProviderPtr;

// --- Field values ---------------------------------------------------------------------------------

// The notAfter time as decimal seconds; none when it cannot be read as a time, which the request
// answers as an error rather than with a number that could pass for a real expiry.
std::optional<EncodableValue> ExpirationSeconds(X509* certificate) {
  const std::optional<std::int64_t> seconds = Asn1TimeToSeconds(X509_getm_notAfter(certificate));
  if (!seconds) {
    return std::nullopt;
  }
  return EncodableValue(std::to_string(*seconds));
}

// --- Request handler ------------------------------------------------------------------------------

struct ErrorReply {
  const char* code;
  const char* message;
};

using Reply = std::variant<EncodableMap, ErrorReply>;

// OpenSSL 3 keeps the PKCS#12 algorithms of older bundles (RC2-40 certificates, 3DES keys) in its
// "legacy" provider. Loading a provider by name stops the implicit use of "default", so both are
// loaded, once for the life of the process. False when either did not load: without them a bundle
// would fail to open as if its password were wrong.
bool LoadProviders() {
  static const struct Providers {
    ProviderPtr standard{OSSL_PROVIDER_load(nullptr, "default")};
    ProviderPtr legacy{OSSL_PROVIDER_load(nullptr, "legacy")};
  } providers;
  return providers.standard && providers.legacy;
}

// A failed open, write or close counts, so that an older scratch file is never read in its place. The
// name is relative on purpose: the file lies in the working directory of the request.
bool WriteScratchFile(const std::vector<uint8_t>& bytes) {
  std::ofstream file(kCertificateScratchFileName, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

// Leaves this thread's OpenSSL error queue empty whichever way a request ends.
struct ErrorQueueCleaner {
  ErrorQueueCleaner() = default;
  ErrorQueueCleaner(const ErrorQueueCleaner&) = delete;
  ErrorQueueCleaner& operator=(const ErrorQueueCleaner&) = delete;
  ~ErrorQueueCleaner() { ERR_clear_error(); }
};

// A bundle that could not be opened: only a wrong password (or damaged protected content) is worth
// retyping the password for.
ErrorReply FailureReply(vexolt::Pkcs12Failure failure) {
  switch (failure) {
    case vexolt::Pkcs12Failure::kUnsupportedProtection:
      return ErrorReply{kCertificateErrorCode, kUnsupportedMessage};
    case vexolt::Pkcs12Failure::kTooMuchWork:
      return ErrorReply{kCertificateErrorCode, kTooMuchWorkMessage};
    case vexolt::Pkcs12Failure::kTooManyCertificates:
      return ErrorReply{kCertificateErrorCode, kTooManyCertificatesMessage};
    case vexolt::Pkcs12Failure::kTooManyKeys:
      return ErrorReply{kCertificateErrorCode, kTooManyKeysMessage};
    case vexolt::Pkcs12Failure::kNotPkcs12:
      return ErrorReply{kCertificateErrorCode, kNotPkcs12Message};
    case vexolt::Pkcs12Failure::kTooLarge:
      return ErrorReply{kCertificateErrorCode, kTooLargeMessage};
    case vexolt::Pkcs12Failure::kTooManyItems:
      return ErrorReply{kCertificateErrorCode, kTooManyItemsMessage};
    case vexolt::Pkcs12Failure::kUnsupportedKey:
      return ErrorReply{kCertificateErrorCode, kUnsupportedKeyMessage};
    case vexolt::Pkcs12Failure::kOutOfMemory:
      return ErrorReply{kCertificateErrorCode, kOutOfMemoryMessage};
    case vexolt::Pkcs12Failure::kNotOpened:
      break;
  }
  return ErrorReply{kBadPasswordCode, kBadPasswordMessage};
}

// Every OpenSSL object of the request is released when this returns, before the answer is given.
// OpenSSL initialises itself, its algorithm tables and its error texts included, when first used.
Reply ReadBundle(const std::vector<uint8_t>& bundle, const char* password) {
  const ErrorQueueCleaner error_queue_cleaner;
  if (!LoadProviders()) {
    return ErrorReply{kCertificateErrorCode, kNoProvidersMessage};
  }

  if (bundle.size() > vexolt::kMaxBundleBytes) {
    return ErrorReply{kCertificateErrorCode, kTooLargeMessage};
  }
  if (!WriteScratchFile(bundle)) {
    return ErrorReply{kCertificateErrorCode, kUnreadableFileMessage};
  }
  // The file now holds exactly these bytes: they are decoded from memory rather than read back, which
  // would cost four more system calls and a copy on every request.
  vexolt::RequestBudget budget;
  std::variant<Pkcs12Ptr, vexolt::Pkcs12Failure> decoded = vexolt::DecodePkcs12(bundle, budget);
  if (const auto* failure = std::get_if<vexolt::Pkcs12Failure>(&decoded)) {
    return FailureReply(*failure);
  }
  Pkcs12Ptr pkcs12 = std::move(std::get<Pkcs12Ptr>(decoded));

  const std::variant<vexolt::Pkcs12Contents, vexolt::Pkcs12Failure> opened =
      vexolt::OpenPkcs12(pkcs12.get(), password, budget);
  // The decoded bundle (a copy of its content) is not needed for the texts: it goes before they are
  // written, which keeps the request's peak memory down.
  pkcs12.reset();
  if (const auto* failure = std::get_if<vexolt::Pkcs12Failure>(&opened)) {
    return FailureReply(*failure);
  }
  const vexolt::Pkcs12Contents& contents = std::get<vexolt::Pkcs12Contents>(opened);
  EVP_PKEY* key = contents.key.get();
  X509* leaf = contents.certificate.get();
  const STACK_OF(X509)* extra_certificates = contents.extra_certificates.get();
  // A leaf is the certificate that matches the key, so it never comes without one; a bundle without
  // a key, or whose key matches no certificate, is answered like a wrong password.
  if (!leaf || !key) {
    return ErrorReply{kBadPasswordCode, kBadPasswordMessage};
  }

  EncodableMap fields;
  fields.emplace(EncodableValue("subject"), EncodableValue(vexolt::SubjectCommonName(leaf)));
  std::optional<std::string> certificate_pem = vexolt::CertificatePem(leaf);
  std::optional<std::string> chain_pem =
      certificate_pem ? vexolt::ChainPem(*certificate_pem, extra_certificates) : std::nullopt;
  if (!certificate_pem || !chain_pem) {
    return ErrorReply{kCertificateErrorCode, kUnwritableCertificateMessage};
  }
  fields.emplace(EncodableValue("rootCertBase64"), EncodableValue(std::move(*certificate_pem)));
  fields.emplace(EncodableValue("chainCertBase64"), EncodableValue(std::move(*chain_pem)));
  std::optional<std::string> key_pem = vexolt::PrivateKeyPem(key);
  if (!key_pem) {
    return ErrorReply{kCertificateErrorCode, kUnwritableKeyMessage};
  }
  fields.emplace(EncodableValue("privateKeyCertBase64"), EncodableValue(std::move(*key_pem)));
  std::optional<EncodableValue> expiration = ExpirationSeconds(leaf);
  if (!expiration) {
    return ErrorReply{kCertificateErrorCode, kUnreadableExpiryMessage};
  }
  fields.emplace(EncodableValue("expirationTime"), std::move(*expiration));

  std::remove(kCertificateScratchFileName);
  return fields;
}

// The entry under the text |key|, whatever it holds; null when there is none.
const EncodableValue* FindArgument(const EncodableMap& arguments, const char* key) {
  const auto entry = arguments.find(EncodableValue(key));
  return entry == arguments.end() ? nullptr : &entry->second;
}

// |arguments| is null when the call brought no map. The password ends at its first NUL; one longer than
// kMaxPasswordCharacters, counted whole, is refused before anything is done with the bundle.
void GetCertificate(const EncodableMap* arguments, std::unique_ptr<CertificateResult> result) {
  const std::vector<uint8_t>* certificate = nullptr;
  const std::string* password = nullptr;
  if (arguments) {
    certificate = std::get_if<std::vector<uint8_t>>(FindArgument(*arguments, "certificate"));
    password = std::get_if<std::string>(FindArgument(*arguments, "password"));
  }
  if (!certificate || !password) {
    result->Error(kBadArgumentsCode, kBadArgumentsMessage);
    return;
  }
  if (vexolt::PasswordTooLong(*password)) {
    result->Error(kCertificateErrorCode, kPasswordTooLongMessage);
    return;
  }
  Reply reply = ReadBundle(*certificate, password->c_str());
  if (auto* fields = std::get_if<EncodableMap>(&reply)) {
    result->Success(EncodableValue(std::move(*fields)));
  } else {
    const ErrorReply& error = std::get<ErrorReply>(reply);
    result->Error(error.code, error.message);
  }
}

// --- Reply observer -------------------------------------------------------------------------------

std::atomic<VexoltReplyObserver> reply_observer{nullptr};

// Passes each answer on to |result| and tells the observer which kind of answer it was.
class ObservedResult : public CertificateResult {
 public:
  ObservedResult(const char* method, std::unique_ptr<CertificateResult> result)
      : method_(method), result_(std::move(result)) {}

 protected:
  void SuccessInternal(const EncodableValue* value) override {
    Tell("success");
    if (value != nullptr) {
      result_->Success(*value);
    } else {
      result_->Success();
    }
  }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) override {
    Tell(code.c_str());
    result_->Error(code, message, details);
  }
  void NotImplementedInternal() override {
    Tell("notImplemented");
    result_->NotImplemented();
  }

 private:
  void Tell(const char* reply) const {
    if (const VexoltReplyObserver observer = reply_observer.load()) {
      observer(method_, reply);
    }
  }

  const char* method_;
  std::unique_ptr<CertificateResult> result_;
};

// --- Plugin and channel ---------------------------------------------------------------------------

class VexoltPlugin : public flutter::Plugin {
 public:
  static void Install(flutter::PluginRegistrarWindows* registrar);

  void HandleCall(const flutter::MethodCall<EncodableValue>& call, std::unique_ptr<CertificateResult> result);
};

void VexoltPlugin::Install(flutter::PluginRegistrarWindows* registrar) {
  const flutter::StandardMethodCodec& codec = flutter::StandardMethodCodec::GetInstance();
  const flutter::MethodChannel<EncodableValue> channel(registrar->messenger(), kVexoltChannelName, &codec);
  auto plugin = std::make_unique<VexoltPlugin>();
  // The messenger keeps the handler after the channel object is gone; the registrar owns the plugin
  // and destroys it before the messenger.
  channel.SetMethodCallHandler(
      [plugin_address = plugin.get()](const flutter::MethodCall<EncodableValue>& call,
                                      std::unique_ptr<CertificateResult> result) {
        plugin_address->HandleCall(call, std::move(result));
      });
  registrar->AddPlugin(std::move(plugin));
}

void VexoltPlugin::HandleCall(const flutter::MethodCall<EncodableValue>& call,
                              std::unique_ptr<CertificateResult> result) {
  if (call.method_name() == kGetCertificateMethod) {
    GetCertificate(std::get_if<EncodableMap>(call.arguments()),
                   std::make_unique<ObservedResult>(kGetCertificateMethod, std::move(result)));
    return;
  }
  if (call.method_name() == kListCertificatesMethod) {
    vexolt::ListCertificates(call.arguments(),
                             std::make_unique<ObservedResult>(kListCertificatesMethod, std::move(result)));
    return;
  }
  if (call.method_name() == kSignWithCertificateMethod) {
    vexolt::SignWithCertificate(std::get_if<EncodableMap>(call.arguments()),
                                std::make_unique<ObservedResult>(kSignWithCertificateMethod, std::move(result)));
    return;
  }
  ObservedResult(kOtherMethod, std::move(result)).NotImplemented();
}

}  // namespace

void VexoltPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  if (!registrar) {
    return;
  }
  VexoltPlugin::Install(
      flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(registrar));
}

void VexoltPluginSetReplyObserver(VexoltReplyObserver observer) { reply_observer.store(observer); }
