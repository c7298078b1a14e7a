// The bounded reader against its oracle, OpenSSL's PKCS12_parse: the same outcome, key, certificate
// and extra certificates in the same order, for bundles that OpenSSL's PKCS12_create writes with keys
// of every kind that honest bundles hold.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "bounded_pkcs12.h"
#include "openssl_owners.h"
#include "pkcs12_limits.h"
#include "test_certificates.h"

namespace vexolt {
namespace {

// The legacy algorithms (RC2, 3DES in PKCS#12 schemes) as the plugin loads them.
class Providers : public testing::Environment {
 public:
  void SetUp() override {
    standard_.reset(OSSL_PROVIDER_load(nullptr, "default"));
    legacy_.reset(OSSL_PROVIDER_load(nullptr, "legacy"));
  }
  // Before OpenSSL's own clean-up at exit, which comes before the environment's destruction.
  void TearDown() override {
    legacy_.reset();
    standard_.reset();
  }

 private:
  ProviderPtr standard_;
  ProviderPtr legacy_;
};

const testing::Environment* const kProviders = testing::AddGlobalTestEnvironment(new Providers);

EvpPkeyPtr NewKey() {
  return EvpPkeyPtr(EVP_EC_gen("P-256"));
}

// A key of the kind |name| names (an OpenSSL key type) with the generation parameters |settings|.
EvpPkeyPtr NewKeyOfKind(const char* name, const std::function<bool(EVP_PKEY_CTX*)>& settings) {
  using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<EVP_PKEY_CTX_free>>;
  const ContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, name, nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || !settings(context.get()) ||
      EVP_PKEY_generate(context.get(), &key) != 1) {
    ADD_FAILURE() << "no " << name << " key";
  }
  return EvpPkeyPtr(key);
}

struct Layout {
  const char* label;
  const char* password;
  bool with_key = true;
  bool key_matches = true;
  // Where the key's certificate goes among the others: -1 as the bundle's own (PKCS12_create's
  // |cert|), otherwise its index in the list of other certificates.
  int leaf_position = -1;
  int other_certificates = 2;
  bool twice = false;  // the key's certificate a second time, among the others
  int key_nid = 0;
  int certificate_nid = 0;
  int mac_iterations = 2048;  // -1: no MAC
};


Pkcs12Ptr MakeBundle(const Layout& layout) {
  const EvpPkeyPtr key = NewKey();
  const EvpPkeyPtr other_key = NewKey();
  const X509Ptr leaf = NewCertificate(layout.key_matches ? key.get() : other_key.get(), "leaf");
  std::vector<X509Ptr> others;
  for (int index = 0; index < layout.other_certificates; ++index) {
    others.push_back(NewCertificate(other_key.get(), ("other " + std::to_string(index)).c_str()));
  }
  const CertificatesPtr list(sk_X509_new_null());
  for (int index = 0; index <= layout.other_certificates; ++index) {
    if (index == layout.leaf_position) {
      sk_X509_push(list.get(), leaf.get());
      X509_up_ref(leaf.get());
    }
    if (index < layout.other_certificates) {
      sk_X509_push(list.get(), others[index].get());
      X509_up_ref(others[index].get());
    }
  }
  if (layout.twice) {
    sk_X509_push(list.get(), leaf.get());
    X509_up_ref(leaf.get());
  }
  return Pkcs12Ptr(PKCS12_create(layout.password, "bundle", layout.with_key ? key.get() : nullptr,
                                 layout.leaf_position < 0 ? leaf.get() : nullptr, list.get(), layout.key_nid,
                                 layout.certificate_nid, 2048, layout.mac_iterations, 0));
}

void ExpectSameAsPkcs12Parse(PKCS12* bundle, const char* password) {
  RequestBudget budget;
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509)* extra = nullptr;
  const bool parsed = PKCS12_parse(bundle, password, &key, &certificate, &extra) == 1;
  const EvpPkeyPtr owned_key(key);
  const X509Ptr owned_certificate(certificate);
  const CertificatesPtr owned_extra(extra);

  const std::variant<Pkcs12Contents, Pkcs12Failure> opened = OpenPkcs12(bundle, password, budget);
  ASSERT_EQ(parsed, std::holds_alternative<Pkcs12Contents>(opened));
  if (!parsed) {
    EXPECT_EQ(std::get<Pkcs12Failure>(opened), Pkcs12Failure::kNotOpened);
    return;
  }
  const Pkcs12Contents& contents = std::get<Pkcs12Contents>(opened);
  ASSERT_EQ(key != nullptr, contents.key != nullptr);
  if (key) {
    EXPECT_EQ(EVP_PKEY_eq(key, contents.key.get()), 1);
  }
  ASSERT_EQ(certificate != nullptr, contents.certificate != nullptr);
  if (certificate) {
    EXPECT_EQ(X509_cmp(certificate, contents.certificate.get()), 0);
  }
  ASSERT_EQ(sk_X509_num(extra), sk_X509_num(contents.extra_certificates.get()));
  for (int index = 0; index < sk_X509_num(extra); ++index) {
    EXPECT_EQ(X509_cmp(sk_X509_value(extra, index), sk_X509_value(contents.extra_certificates.get(), index)), 0)
        << index;
  }
}

TEST(BoundedPkcs12Test, GivesWhatPkcs12ParseGives) {
  const Layout layouts[] = {
      {.label = "own certificate and two others", .password = "secret"},
      {.label = "no others", .password = "secret", .other_certificates = 0},
      {.label = "key's certificate first among the others", .password = "secret", .leaf_position = 0},
      {.label = "key's certificate in the middle", .password = "secret", .leaf_position = 1},
      {.label = "key's certificate last", .password = "secret", .leaf_position = 2},
      {.label = "key's certificate twice", .password = "secret", .twice = true},
      {.label = "no key", .password = "secret", .with_key = false},
      {.label = "key that matches no certificate", .password = "secret", .key_matches = false, .leaf_position = 0},
      {.label = "empty password", .password = ""},
      {.label = "no password", .password = nullptr},
      {.label = "empty password, no MAC", .password = "", .mac_iterations = -1},
      {.label = "RC2-40 and 3DES",
       .password = "secret",
       .key_nid = NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
       .certificate_nid = NID_pbe_WithSHA1And40BitRC2_CBC},
      {.label = "unencrypted", .password = "secret", .key_nid = -1, .certificate_nid = -1},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    const Pkcs12Ptr bundle = MakeBundle(layout);
    ASSERT_TRUE(bundle);
    // The plugin hands over text: "no password" arrives as the empty one.
    const char* right = layout.password ? layout.password : "";
    for (const char* password : {right, "wrong", ""}) {
      SCOPED_TRACE(password);
      ExpectSameAsPkcs12Parse(bundle.get(), password);
    }
  }
}

TEST(BoundedPkcs12Test, GivesWhatPkcs12ParseGivesForEveryKindOfKey) {
  const auto rsa_bits = [](int bits) {
    return [bits](EVP_PKEY_CTX* context) { return EVP_PKEY_CTX_set_rsa_keygen_bits(context, bits) == 1; };
  };
  const auto group = [](const char* name) {
    return [name](EVP_PKEY_CTX* context) { return EVP_PKEY_CTX_set_group_name(context, name) == 1; };
  };
  const auto nothing = [](EVP_PKEY_CTX*) { return true; };
  struct Kind {
    const char* label;
    const char* type;
    std::function<bool(EVP_PKEY_CTX*)> settings;
  };
  const Kind kinds[] = {
      {"RSA 2048", "RSA", rsa_bits(2048)},
      {"RSA 4096", "RSA", rsa_bits(4096)},
      {"RSA, three primes", "RSA",
       [](EVP_PKEY_CTX* context) {
         return EVP_PKEY_CTX_set_rsa_keygen_bits(context, 2048) == 1 &&
                EVP_PKEY_CTX_set_rsa_keygen_primes(context, 3) == 1;
       }},
      {"RSA-PSS 2048", "RSA-PSS", rsa_bits(2048)},
      {"P-256", "EC", group("P-256")},
      {"P-384", "EC", group("P-384")},
      {"P-521", "EC", group("P-521")},
      {"Ed25519", "ED25519", nothing},
      {"Diffie-Hellman, PKCS #3 (ffdhe2048)", "DH", group("ffdhe2048")},
      {"Diffie-Hellman, X9.42 (RFC 5114, 2048 and 256 bits)", "DHX", group("dh_2048_256")},
  };
  const EvpPkeyPtr signer = NewKey();
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.label);
    const EvpPkeyPtr key = NewKeyOfKind(kind.type, kind.settings);
    ASSERT_TRUE(key);
    const X509Ptr leaf = NewCertificate(key.get(), "leaf", signer.get());
    const X509Ptr other = NewCertificate(signer.get(), "other");
    const CertificatesPtr others(sk_X509_new_null());
    ASSERT_TRUE(others && sk_X509_push(others.get(), other.get()));
    X509_up_ref(other.get());
    const Pkcs12Ptr bundle(PKCS12_create("secret", "bundle", key.get(), leaf.get(), others.get(), 0, 0, 2048, 2048, 0));
    ASSERT_TRUE(bundle);
    for (const char* password : {"secret", "wrong"}) {
      SCOPED_TRACE(password);
      ExpectSameAsPkcs12Parse(bundle.get(), password);
    }
    // The bundle opens: the comparison above is between two readers that found the key.
    RequestBudget budget;
    const auto opened = OpenPkcs12(bundle.get(), "secret", budget);
    ASSERT_TRUE(std::holds_alternative<Pkcs12Contents>(opened));
    EXPECT_TRUE(std::get<Pkcs12Contents>(opened).certificate);
  }
}

// A certificate whose issuer or subject name is encoded with its SEQUENCE marked primitive (tag 0x10,
// not 0x30): not DER, yet OpenSSL reads it, and so must the bounded reader. The certificate is written
// by OpenSSL, its name's tag changed in the encoding and read back, which keeps the bytes as they are.
X509Ptr WithPrimitiveName(X509* certificate, bool subject) {
  unsigned char* encoded = nullptr;
  const int length = i2d_X509(certificate, &encoded);
  const OpenSslBufferPtr owned_certificate(encoded);
  unsigned char* name = nullptr;
  const int name_length =
      i2d_X509_NAME(subject ? X509_get_subject_name(certificate) : X509_get_issuer_name(certificate), &name);
  const OpenSslBufferPtr owned_name(name);
  if (length <= 0 || name_length <= 0 || name[0] != 0x30) {
    ADD_FAILURE() << "no encoding";
    return X509Ptr();
  }
  std::vector<unsigned char> bytes(encoded, encoded + length);
  // The issuer comes before the subject; for a certificate that issued itself both are the same.
  const auto first = std::search(bytes.begin(), bytes.end(), name, name + name_length);
  auto at = first;
  if (subject) {
    for (auto next = first; next != bytes.end(); next = std::search(next + 1, bytes.end(), name, name + name_length)) {
      at = next;
    }
  }
  if (at == bytes.end()) {
    ADD_FAILURE() << "the name is not in the certificate's encoding";
    return X509Ptr();
  }
  *at = 0x10;
  const unsigned char* cursor = bytes.data();
  X509Ptr changed(d2i_X509(nullptr, &cursor, static_cast<long>(bytes.size())));
  if (!changed) {
    ADD_FAILURE() << "OpenSSL does not read the changed certificate";
  }
  return changed;
}

TEST(BoundedPkcs12Test, GivesWhatPkcs12ParseGivesForANameMarkedPrimitive) {
  const EvpPkeyPtr key = NewKey();
  const EvpPkeyPtr other_key = NewKey();
  const X509Ptr leaf = NewCertificate(key.get(), "leaf");
  const X509Ptr other = NewCertificate(other_key.get(), "other");
  for (const bool subject : {false, true}) {
    for (const bool in_leaf : {false, true}) {
      SCOPED_TRACE(std::string(subject ? "subject" : "issuer") + (in_leaf ? " of the key's certificate" : " of another"));
      const X509Ptr changed = WithPrimitiveName(in_leaf ? leaf.get() : other.get(), subject);
      ASSERT_TRUE(changed);
      const CertificatesPtr others(sk_X509_new_null());
      X509* extra = in_leaf ? other.get() : changed.get();
      ASSERT_TRUE(others && sk_X509_push(others.get(), extra));
      X509_up_ref(extra);
      const Pkcs12Ptr bundle(PKCS12_create("secret", "bundle", key.get(), in_leaf ? changed.get() : leaf.get(),
                                           others.get(), 0, 0, 2048, 2048, 0));
      ASSERT_TRUE(bundle);
      ExpectSameAsPkcs12Parse(bundle.get(), "secret");
      // OpenSSL opens it: the comparison above is between two readers that opened it.
      RequestBudget budget;
      EXPECT_TRUE(std::holds_alternative<Pkcs12Contents>(OpenPkcs12(bundle.get(), "secret", budget)));
    }
  }
}

}  // namespace
}  // namespace vexolt
