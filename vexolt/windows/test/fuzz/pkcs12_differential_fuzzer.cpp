// The same bytes to the plugin's bounded PKCS#12 reader and to OpenSSL's own reading (d2i_PKCS12,
// PKCS12_parse): wherever the bounded reader stays within its limits, the two must agree on whether
// the bundle opens, and then on the key, the leaf certificate and the other certificates in order. The
// first byte chooses the password ("fuzz", "" or "control", the passwords of the seeds); the rest is
// the bundle.
//
// OpenSSL's own reading is run only where the bounded reader found the work bounded: on the rest it
// could take minutes, which is what the bounded reader refuses.
//
// The bounded reader's own run is also held to its price: an input whose CPU time is far above what the
// units it was charged cost (kSecondsPerUnit, the native figure of the README's cost model, kSlowdown
// times over for the sanitizers and the fuzzer's instrumentation, plus kFixedSeconds) is work the
// prices miss, and stops the run with the units and the time.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <variant>

#include "bounded_pkcs12.h"
#include "openssl_owners.h"
#include "pkcs12_decoding.h"
#include "pkcs12_limits.h"

namespace {

using vexolt::Pkcs12Failure;

// 4,000,000 units take about 0.6 s of CPU natively.
constexpr double kSecondsPerUnit = 0.6 / 4'000'000;
constexpr double kSlowdown = 10;
constexpr double kFixedSeconds = 1;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Refusals of the bounded reader's own, past which OpenSSL's reading is not bounded.
bool PastTheLimits(Pkcs12Failure failure) {
  switch (failure) {
    case Pkcs12Failure::kNotOpened:
    case Pkcs12Failure::kNotPkcs12:
      return false;
    default:
      return true;
  }
}

// Whether the bytes name a content type whose decoding decodes certificates (signed-data, signed-and-
// enveloped-data, digested-data): the bounded reader refuses those before it decodes them, but where
// it finds the bundle damaged first it answers so without looking; OpenSSL would decode them.
bool NamesCertificateContent(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t kPkcs7[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07};
  const std::uint8_t* end = data + size;
  for (const std::uint8_t* at = data; (at = std::search(at, end, kPkcs7, kPkcs7 + sizeof kPkcs7)) != end; ++at) {
    const std::size_t rest = static_cast<std::size_t>(end - at) - sizeof kPkcs7;
    if (rest >= 1 && (at[sizeof kPkcs7] == 2 || at[sizeof kPkcs7] == 4 || at[sizeof kPkcs7] == 5)) {
      return true;
    }
  }
  return false;
}

std::string Der(X509* certificate) {
  unsigned char* encoded = nullptr;
  const int length = i2d_X509(certificate, &encoded);
  if (length <= 0) {
    std::abort();
  }
  const vexolt::OpenSslBufferPtr owned(encoded);
  return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

bool SameKey(EVP_PKEY* left, EVP_PKEY* right) {
  if (!left || !right) {
    return left == right;
  }
  return EVP_PKEY_eq(left, right) == 1;
}

bool SameCertificate(X509* left, X509* right) {
  if (!left || !right) {
    return left == right;
  }
  return Der(left) == Der(right);
}

void Disagree(const char* what) {
  std::fprintf(stderr, "The bounded reader and PKCS12_parse disagree: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Loaded once for the whole run, as the plugin loads them.
  static const vexolt::ProviderPtr standard(OSSL_PROVIDER_load(nullptr, "default"));
  static const vexolt::ProviderPtr legacy(OSSL_PROVIDER_load(nullptr, "legacy"));
  if (!standard || !legacy) {
    std::abort();
  }
  if (size == 0) {
    return 0;
  }
  static const char* const kPasswords[] = {"fuzz", "", "control"};
  const char* password = kPasswords[data[0] % 3];
  const std::uint8_t* bundle = data + 1;
  const std::size_t length = size - 1;
  ERR_clear_error();

  vexolt::RequestBudget budget;
  const double start = CpuSeconds();
  std::variant<vexolt::Pkcs12Ptr, Pkcs12Failure> decoded =
      vexolt::DecodePkcs12(std::span<const std::uint8_t>(bundle, length), budget);
  std::variant<vexolt::Pkcs12Contents, Pkcs12Failure> opened = Pkcs12Failure::kNotPkcs12;
  if (const auto* failure = std::get_if<Pkcs12Failure>(&decoded)) {
    opened = *failure;
  } else {
    opened = vexolt::OpenPkcs12(std::get<vexolt::Pkcs12Ptr>(decoded).get(), password, budget);
  }
  const double seconds = CpuSeconds() - start;
  const std::int64_t units = budget.work.spent();
  if (seconds > kFixedSeconds + kSlowdown * kSecondsPerUnit * static_cast<double>(units)) {
    std::fprintf(stderr, "The bounded reader's work is past its price: %.2f s of CPU for %lld units\n", seconds,
                 static_cast<long long>(units));
    std::abort();
  }
  const auto* failure = std::get_if<Pkcs12Failure>(&opened);
  if (failure && (PastTheLimits(*failure) ||
                  (std::holds_alternative<Pkcs12Failure>(decoded) && NamesCertificateContent(bundle, length)))) {
    ERR_clear_error();
    return 0;
  }

  const unsigned char* cursor = bundle;
  const vexolt::Pkcs12Ptr reference(d2i_PKCS12(nullptr, &cursor, static_cast<long>(length)));
  if (!reference) {
    if (!failure || *failure != Pkcs12Failure::kNotPkcs12) {
      Disagree("whether the bytes are a bundle");
    }
    ERR_clear_error();
    return 0;
  }
  if (failure && *failure == Pkcs12Failure::kNotPkcs12) {
    Disagree("whether the bytes are a bundle");
  }
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* extra = nullptr;
  const bool parsed = PKCS12_parse(reference.get(), password, &key, &certificate, &extra) == 1;
  const vexolt::EvpPkeyPtr owned_key(key);
  const vexolt::X509Ptr owned_certificate(certificate);
  const vexolt::CertificatesPtr owned_extra(extra);
  ERR_clear_error();

  if (parsed != !failure) {
    Disagree("whether the bundle opens");
  }
  if (!parsed) {
    return 0;
  }
  const vexolt::Pkcs12Contents& contents = std::get<vexolt::Pkcs12Contents>(opened);
  if (!SameKey(key, contents.key.get())) {
    Disagree("the key");
  }
  if (!SameCertificate(certificate, contents.certificate.get())) {
    Disagree("the leaf certificate");
  }
  const int count = sk_X509_num(extra) > 0 ? sk_X509_num(extra) : 0;
  const int bounded_count = sk_X509_num(contents.extra_certificates.get()) > 0
                                ? sk_X509_num(contents.extra_certificates.get())
                                : 0;
  if (count != bounded_count) {
    Disagree("the number of other certificates");
  }
  for (int index = 0; index < count; ++index) {
    if (!SameCertificate(sk_X509_value(extra, index), sk_X509_value(contents.extra_certificates.get(), index))) {
      Disagree("the other certificates or their order");
    }
  }
  return 0;
}
