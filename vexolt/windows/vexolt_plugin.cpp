// The certificate plugin: answers "getCertificate" on the method channel "vexolt" with the fields of a
// password-protected PKCS#12 bundle, opened with OpenSSL.

#include "vexolt_plugin/vexolt_plugin.h"

#include <flutter/encodable_value.h>
#include <flutter/method_call.h>
#include <flutter/method_channel.h>
#include <flutter/method_result.h>
#include <flutter/plugin_registrar_windows.h>
#include <flutter/standard_method_codec.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bounded_pkcs12.h"
#include "pkcs12_limits.h"

namespace {

constexpr char kChannelName[] = "vexolt";
constexpr char kGetCertificateMethod[] = "getCertificate";
// Relative on purpose: the file lies in the working directory of the request.
constexpr char kScratchFileName[] = "cert_temp.pfx";

constexpr char kBadArgumentsCode[] = "BAD_ARGUMENTS";
constexpr char kBadArgumentsMessage[] =
    "Expected the arguments \"certificate\" (a byte list) and \"password\" (a string)";
constexpr char kCertificateErrorCode[] = "CERTIFICATE_ERROR";
constexpr char kUnreadableFileMessage[] = "Couldn't read the certificate file";
constexpr char kNotPkcs12Message[] = "Couldn't embed the certificate";
constexpr char kUnreadableExpiryMessage[] = "Couldn't read the certificate's expiry date";
constexpr char kTooLargeMessage[] = "Couldn't open the certificate: the file is too large";
constexpr char kTooMuchWorkMessage[] = "Couldn't open the certificate: its protection asks for too many iterations";
constexpr char kTooManyCertificatesMessage[] = "Couldn't open the certificate: the file holds too many certificates";
constexpr char kTooManyKeysMessage[] = "Couldn't open the certificate: the file holds too many keys";
constexpr char kUnsupportedMessage[] = "Couldn't open the certificate: its protection is not supported";
constexpr char kBadPasswordCode[] = "BAD_PASSWORD";
constexpr char kBadPasswordMessage[] = "Invalid password";

using flutter::EncodableMap;
using flutter::EncodableValue;
using CertificateResult = flutter::MethodResult<EncodableValue>;

// --- Ownership of OpenSSL objects -----------------------------------------------------------------

template <auto Free>
struct OpenSslDeleter {
  template <typename Object>
  void operator()(Object* object) const {
    Free(object);
  }
};

void FreeCertificates(STACK_OF(X509)* certificates) {
  sk_X509_pop_free(certificates, X509_free);
}

void FreeOpenSslBuffer(unsigned char* buffer) {
  OPENSSL_free(buffer);
}

using BioPtr = std::unique_ptr<BIO, OpenSslDeleter<BIO_free>>;
using Pkcs12Ptr = std::unique_ptr<PKCS12, OpenSslDeleter<PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, OpenSslDeleter<X509_free>>;
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslDeleter<EVP_PKEY_free>>;
using CertificatesPtr = std::unique_ptr<STACK_OF(X509), OpenSslDeleter<FreeCertificates>>;
using OpenSslBufferPtr = std::unique_ptr<unsigned char, OpenSslDeleter<FreeOpenSslBuffer>>;
using ProviderPtr = std::unique_ptr<OSSL_PROVIDER, OpenSslDeleter<OSSL_PROVIDER_unload>>;

// --- Field readers --------------------------------------------------------------------------------

// The text of a string held in a certificate: UTF8String bytes as they are, every other type as
// OpenSSL converts it to UTF-8. A string that OpenSSL cannot convert reads as the empty text.
std::string Asn1Utf8Text(const ASN1_STRING* text) {
  if (ASN1_STRING_type(text) == V_ASN1_UTF8STRING) {
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                       static_cast<std::size_t>(ASN1_STRING_length(text)));
  }
  unsigned char* converted = nullptr;
  const int length = ASN1_STRING_to_UTF8(&converted, text);
  const OpenSslBufferPtr owned_converted(converted);
  if (length < 0) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(converted), static_cast<std::size_t>(length));
}

// Short name ("CN", "O", ...) to value; of several entries with one short name the last one wins.
std::map<std::string, std::string> ReadNameEntries(const X509_NAME* name) {
  std::map<std::string, std::string> entries;
  const int count = X509_NAME_entry_count(name);
  for (int index = 0; index < count; ++index) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
    const char* key = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
    entries[key] = Asn1Utf8Text(X509_NAME_ENTRY_get_data(entry));
  }
  return entries;
}

// Empty when the subject has no common name; a common name with a NUL ends there.
EncodableValue SubjectCommonName(X509* certificate) {
  std::map<std::string, std::string> entries = ReadNameEntries(X509_get_subject_name(certificate));
  return EncodableValue(std::string(entries["CN"].c_str()));
}

// The bytes that |write| puts into a memory buffer. Without memory for the buffer the text is empty.
template <typename Write>
std::string CapturePem(Write write) {
  const BioPtr buffer(BIO_new(BIO_s_mem()));
  if (!buffer) {
    return std::string();
  }
  write(buffer.get());
  BUF_MEM* contents = nullptr;
  BIO_get_mem_ptr(buffer.get(), &contents);
  return std::string(contents->data, contents->length);
}

std::string CertificatePem(X509* certificate) {
  return CapturePem([certificate](BIO* buffer) { PEM_write_bio_X509(buffer, certificate); });
}

// The certificate's block, then one block per extra certificate in the stack's order.
std::string ChainPem(X509* certificate, const STACK_OF(X509)* extra_certificates) {
  return CapturePem([certificate, extra_certificates](BIO* buffer) {
    PEM_write_bio_X509(buffer, certificate);
    for (int index = 0; index < sk_X509_num(extra_certificates); ++index) {
      PEM_write_bio_X509(buffer, sk_X509_value(extra_certificates, index));
    }
  });
}

// Unencrypted, whatever password opened the bundle.
EncodableValue PrivateKeyPem(EVP_PKEY* key) {
  return EncodableValue(CapturePem([key](BIO* buffer) {
    PEM_write_bio_PrivateKey(buffer, key, nullptr, nullptr, 0, nullptr, nullptr);
  }));
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar (|month| 1 to 12). Plain
// arithmetic over 400-year eras (146097 days each), so that no time zone and no runtime time function
// has a say, and every year from 0000 to 9999 works.
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The number written by |digits| decimal digits at |position|; none when they are not all there.
std::optional<std::int64_t> DecimalField(std::string_view text, std::size_t position, std::size_t digits) {
  if (position + digits > text.size()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  for (const char digit : text.substr(position, digits)) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    value = value * 10 + (digit - '0');
  }
  return value;
}

// Seconds to subtract for a "+hhmm" or "-hhmm" zone offset ending the time (after the seconds and any
// fraction); 0 for "Z", for no zone and for anything else there.
std::int64_t ZoneOffsetSeconds(std::string_view zone) {
  if (!zone.empty() && (zone.front() == '.' || zone.front() == ',')) {
    zone.remove_prefix(1);
    while (!zone.empty() && zone.front() >= '0' && zone.front() <= '9') {
      zone.remove_prefix(1);
    }
  }
  if (zone.size() != 5 || (zone.front() != '+' && zone.front() != '-')) {
    return 0;
  }
  const std::optional<std::int64_t> hours = DecimalField(zone, 1, 2);
  const std::optional<std::int64_t> minutes = DecimalField(zone, 3, 2);
  if (!hours || !minutes) {
    return 0;
  }
  const std::int64_t offset = *hours * 3600 + *minutes * 60;
  return zone.front() == '+' ? offset : -offset;
}

// Seconds from 1970-01-01T00:00:00Z to the time, negative before it; independent of the machine's
// time zone. UTCTime years 50-99 are 1950-1999 and 00-49 are 2000-2049 (RFC 5280); GeneralizedTime
// years 0000-9999. Fields out of range carry over as a calendar does (month 13 is January of the next
// year, second 60 the first second of the next minute). Fractional seconds are dropped; a +hhmm or
// -hhmm offset is applied, so the result is the instant the time names. None when the fields
// through the minutes are not all digits.
std::optional<std::int64_t> Asn1TimeToSeconds(const ASN1_TIME* time) {
  const std::string_view text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                              static_cast<std::size_t>(ASN1_STRING_length(time)));
  std::optional<std::int64_t> year;
  std::size_t position = 0;
  switch (ASN1_STRING_type(time)) {
    case V_ASN1_UTCTIME:
      year = DecimalField(text, 0, 2);
      if (year) {
        *year += *year < 50 ? 2000 : 1900;
      }
      position = 2;
      break;
    case V_ASN1_GENERALIZEDTIME:
      year = DecimalField(text, 0, 4);
      position = 4;
      break;
    default:
      return std::nullopt;
  }
  const std::optional<std::int64_t> month = DecimalField(text, position, 2);
  const std::optional<std::int64_t> day = DecimalField(text, position + 2, 2);
  const std::optional<std::int64_t> hour = DecimalField(text, position + 4, 2);
  const std::optional<std::int64_t> minute = DecimalField(text, position + 6, 2);
  std::optional<std::int64_t> second = DecimalField(text, position + 8, 2);
  std::size_t zone_position = position + 10;
  // As X.680 and OpenSSL read a time, the seconds may be left out before the zone.
  if (!second && position + 8 < text.size() &&
      std::string_view("Z+-").find(text[position + 8]) != std::string_view::npos) {
    second = 0;
    zone_position = position + 8;
  }
  if (!year || !month || !day || !hour || !minute || !second) {
    return std::nullopt;
  }
  // Month 0 to 99 becomes a year carry and a month 1 to 12.
  const std::int64_t months_from_january = *month - 1;
  const std::int64_t year_carry = months_from_january >= 0 ? months_from_january / 12 : -1;
  const std::int64_t calendar_month = months_from_january - year_carry * 12 + 1;
  const std::int64_t days = DaysFromCivil(*year + year_carry, calendar_month, 1) + *day - 1;
  return days * 86400 + *hour * 3600 + *minute * 60 + *second - ZoneOffsetSeconds(text.substr(zone_position));
}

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
// loaded, once for the life of the process.
void LoadProviders() {
  static const struct Providers {
    ProviderPtr standard{OSSL_PROVIDER_load(nullptr, "default")};
    ProviderPtr legacy{OSSL_PROVIDER_load(nullptr, "legacy")};
  } providers;
}

// A failed open, write or close counts, so that an older scratch file is never read in its place.
bool WriteScratchFile(const std::vector<uint8_t>& bytes) {
  std::ofstream file(kScratchFileName, std::ios::binary | std::ios::trunc);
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
    case vexolt::Pkcs12Failure::kNotOpened:
      break;
  }
  return ErrorReply{kBadPasswordCode, kBadPasswordMessage};
}

// Every OpenSSL object of the request is released when this returns, before the answer is given.
Reply ReadBundle(const std::vector<uint8_t>& bundle, const char* password) {
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  LoadProviders();
  const ErrorQueueCleaner error_queue_cleaner;

  if (bundle.size() > vexolt::kMaxBundleBytes) {
    return ErrorReply{kCertificateErrorCode, kTooLargeMessage};
  }
  if (!WriteScratchFile(bundle)) {
    return ErrorReply{kCertificateErrorCode, kUnreadableFileMessage};
  }
  BioPtr reader(BIO_new_file(kScratchFileName, "rb"));
  if (!reader) {
    return ErrorReply{kCertificateErrorCode, kUnreadableFileMessage};
  }
  const Pkcs12Ptr pkcs12(d2i_PKCS12_bio(reader.get(), nullptr));
  reader.reset();
  if (!pkcs12) {
    return ErrorReply{kCertificateErrorCode, kNotPkcs12Message};
  }

  const std::variant<vexolt::Pkcs12Contents, vexolt::Pkcs12Failure> opened =
      vexolt::OpenPkcs12(pkcs12.get(), password);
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
  fields.emplace(EncodableValue("subject"), SubjectCommonName(leaf));
  fields.emplace(EncodableValue("rootCertBase64"), EncodableValue(CertificatePem(leaf)));
  fields.emplace(EncodableValue("chainCertBase64"), EncodableValue(ChainPem(leaf, extra_certificates)));
  fields.emplace(EncodableValue("privateKeyCertBase64"), PrivateKeyPem(key));
  std::optional<EncodableValue> expiration = ExpirationSeconds(leaf);
  if (!expiration) {
    return ErrorReply{kCertificateErrorCode, kUnreadableExpiryMessage};
  }
  fields.emplace(EncodableValue("expirationTime"), std::move(*expiration));

  std::remove(kScratchFileName);
  return fields;
}

// The entry under the text |key|, whatever it holds; null when there is none.
const EncodableValue* FindArgument(const EncodableMap& arguments, const char* key) {
  const auto entry = arguments.find(EncodableValue(key));
  return entry == arguments.end() ? nullptr : &entry->second;
}

// |arguments| is null when the call brought no map. The password ends at its first NUL.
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
  Reply reply = ReadBundle(*certificate, password->c_str());
  if (auto* fields = std::get_if<EncodableMap>(&reply)) {
    result->Success(EncodableValue(std::move(*fields)));
  } else {
    const ErrorReply& error = std::get<ErrorReply>(reply);
    result->Error(error.code, error.message);
  }
}

// --- Plugin and channel ---------------------------------------------------------------------------

class VexoltPlugin : public flutter::Plugin {
 public:
  static void Install(flutter::PluginRegistrarWindows* registrar);

  void HandleCall(const flutter::MethodCall<EncodableValue>& call, std::unique_ptr<CertificateResult> result);
};

void VexoltPlugin::Install(flutter::PluginRegistrarWindows* registrar) {
  const flutter::StandardMethodCodec& codec = flutter::StandardMethodCodec::GetInstance();
  const flutter::MethodChannel<EncodableValue> channel(registrar->messenger(), kChannelName, &codec);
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
    GetCertificate(std::get_if<EncodableMap>(call.arguments()), std::move(result));
    return;
  }
  result->NotImplemented();
}

}  // namespace

void VexoltPluginRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar) {
  if (!registrar) {
    return;
  }
  VexoltPlugin::Install(
      flutter::PluginRegistrarManager::GetInstance()->GetRegistrar<flutter::PluginRegistrarWindows>(registrar));
}
