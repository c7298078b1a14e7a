// A certificate of the personal store as "listCertificates" describes it, against what the openssl
// command printed for the same certificate (x509 -fingerprint -sha1 -serial -subject -issuer
// -startdate -enddate): the certificate below was made once with openssl req and x509, its serial
// number's first byte above 0x7F so that its encoding carries a leading zero that the text does not.
#include "store_certificate.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <string>
#include <vector>

#include "openssl_owners.h"

namespace {

constexpr char kCertificatePem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBpTCCAUugAwIBAgIKAIChssPU5fYHGDAKBggqhkjOPQQDAjAzMRMwEQYDVQQK\n"
    "DApBdXRvcmlkYWRlMRwwGgYDVQQDDBNBdXRvcmlkYWRlIGRlIFRlc3RlMB4XDTI1\n"
    "MDMwMTEyMzAwMFoXDTI3MDMwMTEyMzA0NVowODEQMA4GA1UECgwHRW1wcmVzYTEX\n"
    "MBUGA1UEAwwOSm/Do28gZGEgU2lsdmExCzAJBgNVBAsMAlRJMFkwEwYHKoZIzj0C\n"
    "AQYIKoZIzj0DAQcDQgAERLTUSTlm4fn55wspU1ExCFoaTjMkO/rX3e7DdEhj0mi5\n"
    "1VeOCDsXo9pKACAW7NBAbiO9oEKNB5rLXr5DxQOTJqNCMEAwHQYDVR0OBBYEFHqs\n"
    "aGra5lVkw9La+oIeuPPfxjj1MB8GA1UdIwQYMBaAFPYa2tqaPn4vPSrmZ2n3h99q\n"
    "c7jyMAoGCCqGSM49BAMCA0gAMEUCIQCYuie/B7H1Wwo8Yy6fYI1hOdwRGETPGadr\n"
    "c9boZiWvewIgB9gWxxVeuYUt+79s2zdUjyBgck2xGuuV7sgSV6Qt3kg=\n"
    "-----END CERTIFICATE-----\n";

// openssl's figures: "sha1 Fingerprint=79:9B:...", "serial=80A1...", "subject=O=Empresa,CN=João da
// Silva,OU=TI", "issuer=O=Autoridade,CN=Autoridade de Teste", notBefore Mar 1 12:30:00 2025 GMT and
// notAfter Mar 1 12:30:45 2027 GMT (date -u +%s of each).
constexpr char kThumbprint[] = "799B5867D252E7C0BF80844A703462B038EAFE65";
constexpr char kSerialNumber[] = "80A1B2C3D4E5F60718";
constexpr char kSubject[] = "Jo\xC3\xA3o da Silva";
constexpr char kIssuer[] = "Autoridade de Teste";
constexpr std::int64_t kNotBefore = 1740832200;
constexpr std::int64_t kNotAfter = 1803904245;

// A certificate whose key names its curve by explicit parameters (openssl ecparam -param_enc explicit),
// which the plugin does not let OpenSSL decode (key_limits.h), though OpenSSL would.
constexpr char kExplicitCurvePem[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIICSjCCAfGgAwIBAgIUX0wFwac2+qEbdxW3PLmQsTi2UUEwCgYIKoZIzj0EAwIw\n"
    "GjEYMBYGA1UEAwwPQ3VydmEgRXhwbGljaXRhMB4XDTI3MDEwNDA2MDY0NVoXDTI3\n"
    "MDIwMzA2MDY0NVowGjEYMBYGA1UEAwwPQ3VydmEgRXhwbGljaXRhMIIBSzCCAQMG\n"
    "ByqGSM49AgEwgfcCAQEwLAYHKoZIzj0BAQIhAP////8AAAABAAAAAAAAAAAAAAAA\n"
    "////////////////MFsEIP////8AAAABAAAAAAAAAAAAAAAA///////////////8\n"
    "BCBaxjXYqjqT57PrvVV2mIa8ZR0GsMxTsPY7zjw+J9JgSwMVAMSdNgiG5wSTamZ4\n"
    "4ROdJreBn36QBEEEaxfR8uEsQkf4vOblY6RA8ncDfYEt6zOg9KE5RdiYwpZP40Li\n"
    "/hp/m47n60p8D54WK84zV2sxXs7LtkBoN79R9QIhAP////8AAAAA//////////+8\n"
    "5vqtpxeehPO5ysL8YyVRAgEBA0IABJHuzKV4iq0aimuEikStrC8TxjQzpyE2pqoJ\n"
    "oUoQEQv63JpdmRU+jSVspNp4UlPXh672NZf/q2CBARd0Uva7is2jITAfMB0GA1Ud\n"
    "DgQWBBQe9Tf7V988MJC8VlYsMfbKtKzwOzAKBggqhkjOPQQDAgNHADBEAiBCVUIJ\n"
    "2JOEWYQmbNVgKw18r7kF+Xqmd51HFHPiT7hVSgIgOtE2nrBCLONXJ6V0H74ASxZV\n"
    "gx0UL/KTAcI9CbZDM6M=\n"
    "-----END CERTIFICATE-----\n";

std::vector<unsigned char> CertificateDer(const char* text = kCertificatePem) {
  const vexolt::BioPtr pem(BIO_new_mem_buf(text, -1));
  const vexolt::X509Ptr certificate(PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr));
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate.get(), &der);
  const vexolt::OpenSslBufferPtr owned(der);
  return length > 0 ? std::vector<unsigned char>(der, der + length) : std::vector<unsigned char>();
}

TEST(StoreCertificateTest, FieldsAreWhatOpensslPrints) {
  const std::vector<unsigned char> der = CertificateDer();
  ASSERT_FALSE(der.empty());
  const std::optional<vexolt::StoreCertificate> read = vexolt::ReadStoreCertificate(der.data(), der.size());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->thumbprint, kThumbprint);
  EXPECT_EQ(read->serial_number, kSerialNumber);
  EXPECT_EQ(read->subject, kSubject);
  EXPECT_EQ(read->issuer, kIssuer);
  EXPECT_EQ(read->not_before, kNotBefore);
  EXPECT_EQ(read->not_after, kNotAfter);
  EXPECT_EQ(read->pem, kCertificatePem);
}

TEST(StoreCertificateTest, OnlyOneWholeCertificateIsRead) {
  const std::vector<unsigned char> der = CertificateDer();
  ASSERT_FALSE(der.empty());
  std::vector<unsigned char> longer = der;
  longer.push_back(0);
  std::vector<unsigned char> shorter(der.begin(), der.end() - 1);
  std::vector<unsigned char> damaged = der;
  damaged[0] = 0x31;  // a SET, not a SEQUENCE
  for (const std::vector<unsigned char>* bytes : std::initializer_list<const std::vector<unsigned char>*>{&longer, &shorter, &damaged}) {
    EXPECT_FALSE(vexolt::ReadStoreCertificate(bytes->data(), bytes->size()));
  }
  EXPECT_FALSE(vexolt::ReadStoreCertificate(der.data(), 0));
}

TEST(StoreCertificateTest, CertificateWhoseKeyIsPastTheLimitsIsNotRead) {
  const std::vector<unsigned char> der = CertificateDer(kExplicitCurvePem);
  ASSERT_FALSE(der.empty()) << "OpenSSL decodes it";
  EXPECT_FALSE(vexolt::ReadStoreCertificate(der.data(), der.size()));
}

TEST(StoreCertificateTest, EntryHoldsTheFieldsAndTheKeyProviderOnlyWithAKey) {
  vexolt::StoreCertificate certificate;
  certificate.subject = "s";
  certificate.issuer = "i";
  certificate.serial_number = "01";
  certificate.thumbprint = "AB";
  certificate.not_before = -1;
  certificate.not_after = 1803904245;
  certificate.pem = "p";
  using flutter::EncodableValue;
  const flutter::EncodableMap expected{
      {EncodableValue("subject"), EncodableValue("s")},
      {EncodableValue("issuer"), EncodableValue("i")},
      {EncodableValue("serialNumber"), EncodableValue("01")},
      {EncodableValue("thumbprint"), EncodableValue("AB")},
      {EncodableValue("notBefore"), EncodableValue("-1")},
      {EncodableValue("expirationTime"), EncodableValue("1803904245")},
      {EncodableValue("rootCertBase64"), EncodableValue("p")},
      {EncodableValue("hasPrivateKey"), EncodableValue(false)},
  };
  EXPECT_EQ(vexolt::CertificateEntry(certificate, {}), expected);
  EXPECT_EQ(vexolt::CertificateEntry(certificate, {false, "ignored"}), expected);

  flutter::EncodableMap with_key = expected;
  with_key[EncodableValue("hasPrivateKey")] = EncodableValue(true);
  EXPECT_EQ(vexolt::CertificateEntry(certificate, {true, std::nullopt}), with_key);
  with_key.emplace(EncodableValue("keyProvider"), EncodableValue("Provedor"));
  EXPECT_EQ(vexolt::CertificateEntry(certificate, {true, "Provedor"}), with_key);
}

TEST(StoreCertificateTest, UpperHexWritesTwoDigitsPerByte) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
  EXPECT_EQ(vexolt::UpperHex(bytes, sizeof bytes), "000FA0FF");
  EXPECT_EQ(vexolt::UpperHex(bytes, 0), "");
}

}  // namespace
