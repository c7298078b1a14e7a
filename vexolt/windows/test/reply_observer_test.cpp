// The plugin tells an observer the kind of every answer it gives, and nothing the call brought.
#include <flutter/method_call.h>
#include <flutter/standard_method_codec.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <vexolt_plugin/vexolt_plugin.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "certificate_call.h"
#include "openssl_owners.h"
#include "plugin_session.h"
#include "store_calls.h"

namespace {

using Report = std::pair<std::string, std::string>;

std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}

void Record(const char* method, const char* reply) { Reports().emplace_back(method, reply); }

constexpr char kPassword[] = "senha certa";

// A bundle of a new key and a self-signed certificate for it, protected with |password|.
std::vector<uint8_t> MakeBundle(const char* password) {
  const vexolt::EvpPkeyPtr key(EVP_EC_gen("P-256"));
  const vexolt::X509Ptr certificate(X509_new());
  if (!key || !certificate) {
    return {};
  }
  X509_NAME* const name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Observado"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
  X509_set_pubkey(certificate.get(), key.get());
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) {
    return {};
  }
  const vexolt::Pkcs12Ptr bundle(
      PKCS12_create(password, nullptr, key.get(), certificate.get(), nullptr, 0, 0, 0, 0, 0));
  if (!bundle) {
    return {};
  }
  unsigned char* der = nullptr;
  const int length = i2d_PKCS12(bundle.get(), &der);
  const vexolt::OpenSslBufferPtr owned(der);
  if (length <= 0) {
    return {};
  }
  return std::vector<uint8_t>(der, der + length);
}

struct ObserverCase {
  const char* name;
  std::string method;
  bool valid_bundle;
  const char* password;
  Report expected;
};

void PrintTo(const ObserverCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class ReplyObserverTest : public testing::TestWithParam<ObserverCase> {
 protected:
  void SetUp() override {
    Reports().clear();
    VexoltPluginSetReplyObserver(Record);
  }
  void TearDown() override { VexoltPluginSetReplyObserver(nullptr); }
};

TEST_P(ReplyObserverTest, IsToldTheKindOfTheAnswer) {
  const ObserverCase& test_case = GetParam();
  const std::vector<uint8_t> bundle =
      test_case.valid_bundle ? MakeBundle(kPassword) : std::vector<uint8_t>{'n', 'o', 't'};
  ASSERT_FALSE(bundle.empty());
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  ASSERT_NE(session, nullptr);

  EXPECT_EQ(session->Send(EncodeCertificateCall(test_case.method, bundle, test_case.password)).size(), 1u);
  EXPECT_EQ(Reports(), std::vector<Report>{test_case.expected});
}

const ObserverCase kObserverCases[] = {
    {"RightPassword", "getCertificate", true, kPassword, {"getCertificate", "success"}},
    {"WrongPassword", "getCertificate", true, "senha errada", {"getCertificate", "BAD_PASSWORD"}},
    {"NotABundle", "getCertificate", false, kPassword, {"getCertificate", "CERTIFICATE_ERROR"}},
    // The method's name came from outside: it is not passed on.
    {"UnknownMethod", "apagarTudo", true, kPassword, {"other", "notImplemented"}},
};

INSTANTIATE_TEST_SUITE_P(Answers, ReplyObserverTest, testing::ValuesIn(kObserverCases),
                         [](const testing::TestParamInfo<ObserverCase>& info) { return info.param.name; });

// The store's methods are told under their own names; a thumbprint that is not one is refused before
// any store is opened, on every build.
TEST(StoreReplyObserverTest, IsToldTheStoreMethodsAnswers) {
  Reports().clear();
  VexoltPluginSetReplyObserver(Record);
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->Send(EncodeSignWithCertificateCall("00", "SHA256withRSA", {'d', 'a', 't', 'a'})).size(), 1u);
  const flutter::MethodCall<flutter::EncodableValue> listing(kListCertificatesMethod,
                                                             std::make_unique<flutter::EncodableValue>("MY"));
  EXPECT_EQ(session->Send(*flutter::StandardMethodCodec::GetInstance().EncodeMethodCall(listing)).size(), 1u);
  VexoltPluginSetReplyObserver(nullptr);
  EXPECT_EQ(Reports(), (std::vector<Report>{{"signWithCertificate", "BAD_ARGUMENTS"},
                                            {"listCertificates", "BAD_ARGUMENTS"}}));
}

TEST(ReplyObserverRemovedTest, PluginAnswersWithoutTellingAnyone) {
  Reports().clear();
  VexoltPluginSetReplyObserver(Record);
  VexoltPluginSetReplyObserver(nullptr);
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->Send(EncodeCertificateCall("getCertificate", {'n', 'o'}, kPassword)).size(), 1u);
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
