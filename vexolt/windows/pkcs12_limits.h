#ifndef VEXOLT_WINDOWS_PKCS12_LIMITS_H_
#define VEXOLT_WINDOWS_PKCS12_LIMITS_H_

// How much a bundle may ask of one "getCertificate" request. A bundle states its own iteration counts
// and sizes, and the request runs on the UI thread, so every bundle is treated as hostile: work and
// memory are bounded before they are spent. Real exporters use 2,000 to 600,000 iterations and write
// bundles of a few KB with a handful of certificates.
//
// Work is counted in units of one PBKDF2 iteration with HMAC-SHA-256; derivation_work.h prices a
// derivation in them from its digest, its count and the length of what it derives, and every other
// kind of work a bundle can cause (the PKCS#12 derivation's passes over the salt and the password,
// decryption, the MAC's pass over the content, a key's arithmetic, each decoding pass of an element)
// is priced in thousandths of it (digest_weights.h, work_weights.h). All of it is
// charged to one budget per request before it is done.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vexolt {

// Units of one decryption's key derivation or one MAC check (one password attempt each).
inline constexpr std::int64_t kMaxUnitsPerDerivation = 1'000'000;
// Units of every derivation and MAC check of one request together.
inline constexpr std::int64_t kMaxUnitsPerRequest = 4'000'000;
// Bytes of one bundle; checked before the scratch file is written.
inline constexpr std::size_t kMaxBundleBytes = 4 * 1024 * 1024;
inline constexpr int kMaxCertificates = 1'000;
inline constexpr int kMaxKeys = 1'000;
// ASN.1 elements (tag, length, value; each level counts) that one request may decode, counted in the
// encoding before OpenSSL decodes it: what it allocates grows with this count, not with the bytes (an
// attribute of 2,000,000 empty values is 4 MB of encoding and over 200 MB decoded; decoded, an element
// takes up to about 130 bytes). Exporters write about 75 per certificate with its bag, so 1,000
// certificates stay well within it.
inline constexpr std::int64_t kMaxDecodedElements = 150'000;
// What a key may ask of OpenSSL while it is decoded: the sizes and counts past which OpenSSL refuses
// to use a key anyway (its own operational limits), and which no exporter writes.
inline constexpr int kMaxRsaModulusBits = 16'384;
inline constexpr int kMaxRsaPrimes = 5;
// The modulus p of DSA and Diffie-Hellman keys.
inline constexpr int kMaxFiniteFieldModulusBits = 10'000;
// A PKCS #8 key's own attributes: the reply does not use them, and OpenSSL decodes them again with
// every decoder it tries. Exporters write at most a key usage or a provider's name.
inline constexpr int kMaxKeyAttributes = 16;
inline constexpr int kMaxKeyAttributeBytes = 4'096;
// Characters (UTF-8 code points) of a password; people type a few dozen, and every derivation turns
// the password into UTF-16 and repeats it over blocks of its own length.
inline constexpr std::size_t kMaxPasswordCharacters = 1'024;

// Whether |password|, whole (NUL bytes included), has more than kMaxPasswordCharacters characters,
// counted as UTF-8 code points (every byte but a continuation byte); it looks no further than that.
bool PasswordTooLong(std::string_view password);

// The units of work that one request has been allowed so far.
class WorkBudget {
 public:
  // Adds one derivation or MAC check of |units| (at most 1 counts as 1) and gives true; gives false
  // and adds nothing when it alone, or the request's total with it, would pass the limits.
  bool Charge(std::int64_t units);

  // Adds work other than a derivation, of |thousandths| of a unit (below 0 counts as 0), and gives
  // true; gives false and adds nothing when the request's total with it would pass
  // kMaxUnitsPerRequest.
  bool ChargeThousandths(std::int64_t thousandths);

  // Units spent so far, rounded up.
  std::int64_t spent() const { return spent_thousandths_ / 1000 + (spent_thousandths_ % 1000 != 0); }

 private:
  std::int64_t spent_thousandths_ = 0;
};

// The ASN.1 elements that one request has been allowed to decode so far.
class ElementBudget {
 public:
  // Adds |elements| and gives true; gives false and adds nothing when the request's total would pass
  // kMaxDecodedElements.
  bool Charge(std::int64_t elements);

  // How many more may be decoded.
  std::int64_t remaining() const { return kMaxDecodedElements - spent_; }

 private:
  std::int64_t spent_ = 0;
};

// Everything one request may still spend: the elements it decodes (memory) and its work (CPU).
struct RequestBudget {
  ElementBudget elements;
  WorkBudget work;
};

// Certificates or keys met in one bundle.
class ItemCount {
 public:
  explicit ItemCount(int limit) : limit_(limit) {}

  // Counts one more item; false when that one is past the limit.
  bool Add() { return ++count_ <= limit_; }

 private:
  int limit_;
  int count_ = 0;
};

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_PKCS12_LIMITS_H_
