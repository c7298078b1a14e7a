// What a "getCertificate" call costs through the channel (encode, messenger, plugin with its scratch
// file, reply, decode) against two floors: PKCS12_parse of the same bytes from memory, which no
// implementation avoids, and the contract's floor, what any plugin that answers this channel's reply must
// do at the least: the scratch file written and read back, PKCS12_parse, the subject's common name, the
// expiry and the three PEM texts, with the same OpenSSL. Two bundles: AES-256 with 2048 KDF and MAC
// iterations, and a legacy one (RC2-40 certificate, 3DES key). Each is measured in nine repetitions,
// interleaved at random with the others' so that a busy spell on the machine does not fall on one side
// only; the ratios of the median CPU times are printed for each bundle at the end. Later command-line
// flags override these defaults.
//
// The plugin writes and removes its scratch file in the working directory, and so does the contract's floor.

#include <benchmark/benchmark.h>
#include <flutter/encodable_value.h>
#include <flutter/method_result.h>
#include <flutter/standard_method_codec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <fstream>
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

using vexolt::BioPtr;
using vexolt::CertificatesPtr;
using vexolt::EvpPkeyPtr;
using vexolt::Pkcs12Ptr;
using vexolt::ProviderPtr;
using vexolt::X509Ptr;

constexpr char kPassword[] = "benchmark";
constexpr int kIterations = 2048;
constexpr int kRepetitions = 9;
constexpr char kFloorScratchFile[] = "contract_floor.pfx";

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



// The text a memory BIO holds.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

// The least that the reply asks for, without the channel and without any of the plugin's checks.
void ContractFloor(benchmark::State& state, const Bundle* bundle) {
  for (auto _ : state) {
    {
      std::ofstream scratch(kFloorScratchFile, std::ios::binary | std::ios::trunc);
      scratch.write(reinterpret_cast<const char*>(bundle->bytes.data()),
                    static_cast<std::streamsize>(bundle->bytes.size()));
    }
    const BioPtr file(BIO_new_file(kFloorScratchFile, "rb"));
    const Pkcs12Ptr pkcs12(file ? d2i_PKCS12_bio(file.get(), nullptr) : nullptr);
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* extra_certificates = nullptr;
    const int parsed = pkcs12 ? PKCS12_parse(pkcs12.get(), kPassword, &key, &certificate, &extra_certificates) : 0;
    const EvpPkeyPtr owned_key(key);
    const X509Ptr owned_certificate(certificate);
    const CertificatesPtr owned_extra_certificates(extra_certificates);
    if (parsed != 1 || !certificate || !key) {
      state.SkipWithError("PKCS12_parse failed");
      return;
    }
    // The subject's common name as UTF-8.
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    unsigned char* common_name = nullptr;
    const int common_name_length =
        index >= 0 ? ASN1_STRING_to_UTF8(&common_name, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)))
                   : -1;
    const std::string name =
        common_name_length > 0
            ? std::string(reinterpret_cast<char*>(common_name), static_cast<std::size_t>(common_name_length))
            : std::string();
    OPENSSL_free(common_name);
    // The expiry as seconds.
    std::tm expiry{};
    const bool has_expiry = ASN1_TIME_to_tm(X509_get0_notAfter(certificate), &expiry) == 1;
    // The three PEM texts: the certificate, the certificate and the extra ones, the key.
    const BioPtr leaf(BIO_new(BIO_s_mem()));
    const BioPtr chain(BIO_new(BIO_s_mem()));
    const BioPtr private_key(BIO_new(BIO_s_mem()));
    bool written = leaf && chain && private_key && PEM_write_bio_X509(leaf.get(), certificate) == 1 &&
                   PEM_write_bio_X509(chain.get(), certificate) == 1 &&
                   PEM_write_bio_PrivateKey(private_key.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    for (int i = 0; written && i < sk_X509_num(extra_certificates); ++i) {
      written = PEM_write_bio_X509(chain.get(), sk_X509_value(extra_certificates, i)) == 1;
    }
    if (!written || name.empty() || !has_expiry) {
      state.SkipWithError("the contract's texts could not be made");
      return;
    }
    const std::string texts[] = {BioText(leaf.get()), BioText(chain.get()), BioText(private_key.get())};
    benchmark::DoNotOptimize(texts);
    benchmark::DoNotOptimize(expiry);
    std::remove(kFloorScratchFile);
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
    benchmark::RegisterBenchmark(("contract_floor/" + bundle.name).c_str(), ContractFloor, &bundle)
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
    if (const std::optional<double> ratio =
            reporter.Ratio("round_trip/" + bundle.name, "contract_floor/" + bundle.name)) {
      std::printf("%s: round trip / the contract's floor (median CPU time) = %.3f\n", bundle.name.c_str(), *ratio);
    }
  }
  benchmark::Shutdown();
  return 0;
}
