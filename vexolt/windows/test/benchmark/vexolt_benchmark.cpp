// What a "getCertificate" call costs through the channel (encode, messenger, plugin with its scratch
// file, reply, decode) against the floor that no implementation avoids: PKCS12_parse of the same
// bytes from memory. Two bundles: AES-256 with 2048 KDF and MAC iterations, and a legacy one
// (RC2-40 certificate, 3DES key). Each is measured in nine repetitions, interleaved at random with the
// others' so that a busy spell on the machine does not fall on one side only; the ratio of the median
// CPU times is printed for each bundle at the end. Later command-line flags override these defaults.
//
// The plugin writes and removes its scratch file in the working directory.

#include <benchmark/benchmark.h>
#include <flutter/encodable_value.h>
#include <flutter/method_result.h>
#include <flutter/standard_method_codec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "certificate_call.h"
#include "median_reporter.h"
#include "openssl_owners.h"
#include "plugin_session.h"

namespace {

using vexolt::CertificatesPtr;
using vexolt::EvpPkeyPtr;
using vexolt::Pkcs12Ptr;
using vexolt::ProviderPtr;
using vexolt::X509Ptr;

constexpr char kPassword[] = "benchmark";
constexpr int kIterations = 2048;
constexpr int kRepetitions = 9;

struct Bundle {
  std::string name;
  std::vector<uint8_t> bytes;
};

// A self-signed RSA-2048 certificate and its key, exported with the given algorithms.
std::vector<uint8_t> MakeBundle(int key_algorithm, int certificate_algorithm) {
  const EvpPkeyPtr key(EVP_RSA_gen(2048));
  const X509Ptr certificate(X509_new());
  if (!key || !certificate) {
    throw std::runtime_error("no key or certificate");
  }
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 365L * 24 * 3600);
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("benchmark"), -1,
                             -1, 0);
  X509_set_issuer_name(certificate.get(), subject);
  X509_set_pubkey(certificate.get(), key.get());
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) {
    throw std::runtime_error("cannot sign the certificate");
  }
  const Pkcs12Ptr bundle(PKCS12_create(kPassword, "benchmark", key.get(), certificate.get(), nullptr, key_algorithm,
                                       certificate_algorithm, kIterations, kIterations, 0));
  if (!bundle) {
    throw std::runtime_error("cannot make the bundle");
  }
  const int size = i2d_PKCS12(bundle.get(), nullptr);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  unsigned char* out = bytes.data();
  i2d_PKCS12(bundle.get(), &out);
  return bytes;
}

// Checks that the round trip really succeeded.
class SuccessCheck : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  bool succeeded() const { return succeeded_; }

 protected:
  void SuccessInternal(const flutter::EncodableValue* result) override {
    succeeded_ = result && std::holds_alternative<flutter::EncodableMap>(*result);
  }
  void ErrorInternal(const std::string&, const std::string&, const flutter::EncodableValue*) override {}
  void NotImplementedInternal() override {}

 private:
  bool succeeded_ = false;
};

void RoundTrip(benchmark::State& state, PluginSession* session, const Bundle* bundle) {
  const flutter::StandardMethodCodec& codec = flutter::StandardMethodCodec::GetInstance();
  for (auto _ : state) {
    const std::vector<std::vector<uint8_t>> replies =
        session->Send(EncodeCertificateCall(kGetCertificateMethod, bundle->bytes, kPassword));
    SuccessCheck result;
    if (replies.size() != 1 || !codec.DecodeAndProcessResponseEnvelope(replies[0].data(), replies[0].size(), &result) ||
        !result.succeeded()) {
      state.SkipWithError("the round trip did not succeed");
      return;
    }
  }
}

void Pkcs12ParseFloor(benchmark::State& state, const Bundle* bundle) {
  for (auto _ : state) {
    const unsigned char* in = bundle->bytes.data();
    const Pkcs12Ptr pkcs12(d2i_PKCS12(nullptr, &in, static_cast<long>(bundle->bytes.size())));
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* extra_certificates = nullptr;
    const int parsed = pkcs12 ? PKCS12_parse(pkcs12.get(), kPassword, &key, &certificate, &extra_certificates) : 0;
    const EvpPkeyPtr owned_key(key);
    const X509Ptr owned_certificate(certificate);
    const CertificatesPtr owned_extra_certificates(extra_certificates);
    if (parsed != 1 || !certificate) {
      state.SkipWithError("PKCS12_parse failed");
      return;
    }
  }
}


}  // namespace

int main(int argc, char** argv) {
  InitializeInterleavedBenchmarks(argc, argv);
  // The legacy bundle is made here, before the plugin loads the providers for itself.
  const ProviderPtr default_provider(OSSL_PROVIDER_load(nullptr, "default"));
  const ProviderPtr legacy_provider(OSSL_PROVIDER_load(nullptr, "legacy"));
  const std::vector<Bundle> bundles{
      {"aes-256-2048", MakeBundle(NID_aes_256_cbc, NID_aes_256_cbc)},
      {"legacy-rc2-3des", MakeBundle(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC)},
  };
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  if (!session) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  for (const Bundle& bundle : bundles) {
    benchmark::RegisterBenchmark(("round_trip/" + bundle.name).c_str(), RoundTrip, session.get(), &bundle)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(("pkcs12_parse/" + bundle.name).c_str(), Pkcs12ParseFloor, &bundle)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
  }
  MedianReporter reporter(MedianReporter::Clock::kCpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Bundle& bundle : bundles) {
    if (const std::optional<double> ratio = reporter.Ratio("round_trip/" + bundle.name, "pkcs12_parse/" + bundle.name)) {
      std::printf("%s: round trip / PKCS12_parse (median CPU time) = %.3f\n", bundle.name.c_str(), *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
