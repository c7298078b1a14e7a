// The file-handle owner's empty value: a failed CreateFileW leaves the owner empty, a successful one
// is closed when the owner goes, which a second, exclusive open of the same file shows. The window-class
// owner: empty when the class cannot be registered, and the class goes with the last owner it moved to.
// The CryptoAPI and NCrypt owners: empty at 0; a certificate context goes back with its owner, which
// its store's closing sees.
#include "base_win/win32_owners.h"

#include <gtest/gtest.h>
#include <test_support/temporary_file.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace {

UniqueFileHandle OpenExclusively(const std::wstring& path, DWORD disposition) {
  return UniqueFileHandle(
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST(UniqueFileHandleTest, IsEmptyAtInvalidHandleValue) {
  const UniqueFileHandle unset;
  EXPECT_FALSE(unset);
  EXPECT_EQ(static_cast<HANDLE>(unset.get()), INVALID_HANDLE_VALUE);

  const UniqueFileHandle missing = OpenExclusively(L"Z:\\no such folder\\no such file", OPEN_EXISTING);
  EXPECT_FALSE(missing);
}

TEST(UniqueFileHandleTest, ClosesTheFileWhenItGoes) {
  const std::wstring path = NewTemporaryFile(L"own");
  {
    UniqueFileHandle first = OpenExclusively(path, OPEN_EXISTING);
    ASSERT_TRUE(first);
    EXPECT_FALSE(OpenExclusively(path, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    first.reset();
    EXPECT_TRUE(OpenExclusively(path, OPEN_EXISTING));
  }
  DeleteFileW(path.c_str());
}

constexpr wchar_t kClassName[] = L"base_win_owners_test_class";

bool ClassIsRegistered() {
  WNDCLASSW window_class{};
  return GetClassInfoW(GetModuleHandleW(nullptr), kClassName, &window_class) != FALSE;
}

WNDCLASSW TestClass() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  return window_class;
}

TEST(NumberHandleOwnersTest, AreEmptyAtZeroAndMoveTheirHandle) {
  const UniqueCryptProvider provider;
  const UniqueCryptHash hash;
  const UniqueCryptKey key;
  const UniqueNCryptObject ncrypt_object;
  EXPECT_FALSE(provider);
  EXPECT_FALSE(hash);
  EXPECT_FALSE(key);
  EXPECT_FALSE(ncrypt_object);
  EXPECT_EQ(static_cast<HCRYPTPROV>(provider.get()), HCRYPTPROV{0});

  HCRYPTPROV acquired = 0;
  ASSERT_TRUE(CryptAcquireContextW(&acquired, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
  UniqueCryptProvider first(acquired);
  EXPECT_TRUE(first);
  HCRYPTHASH created = 0;
  ASSERT_TRUE(CryptCreateHash(first.get(), CALG_SHA_256, 0, 0, &created));
  const UniqueCryptHash owned_hash(created);
  EXPECT_TRUE(owned_hash);
  const UniqueCryptProvider second(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_EQ(static_cast<HCRYPTPROV>(second.get()), acquired);
}

// A certificate made with openssl req and x509 (P-256), DER in base64.
constexpr char kCertificateBase64[] =
      "MIIBpTCCAUugAwIBAgIKAIChssPU5fYHGDAKBggqhkjOPQQDAjAzMRMwEQYDVQQKDApBdXRvcmlkYWRlMRwwGgYDVQQDDBNBdXRv"
      "cmlkYWRlIGRlIFRlc3RlMB4XDTI1MDMwMTEyMzAwMFoXDTI3MDMwMTEyMzA0NVowODEQMA4GA1UECgwHRW1wcmVzYTEXMBUGA1UE"
      "AwwOSm/Do28gZGEgU2lsdmExCzAJBgNVBAsMAlRJMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAERLTUSTlm4fn55wspU1ExCFoa"
      "TjMkO/rX3e7DdEhj0mi51VeOCDsXo9pKACAW7NBAbiO9oEKNB5rLXr5DxQOTJqNCMEAwHQYDVR0OBBYEFHqsaGra5lVkw9La+oIe"
      "uPPfxjj1MB8GA1UdIwQYMBaAFPYa2tqaPn4vPSrmZ2n3h99qc7jyMAoGCCqGSM49BAMCA0gAMEUCIQCYuie/B7H1Wwo8Yy6fYI1h"
      "OdwRGETPGadrc9boZiWvewIgB9gWxxVeuYUt+79s2zdUjyBgck2xGuuV7sgSV6Qt3kg=";

// Adds the certificate to a new memory store, frees it first when |free_first|, then closes the store
// asking whether any of its contexts is still held.
bool StoreClosesWithNothingHeld(bool free_first) {
  DWORD size = 0;
  CryptStringToBinaryA(kCertificateBase64, 0, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr);
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(kCertificateBase64, 0, CRYPT_STRING_BASE64, der.data(), &size, nullptr, nullptr)) {
    ADD_FAILURE() << "the certificate's base64";
    return false;
  }
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  PCCERT_CONTEXT added = nullptr;
  if (!store || !CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_NEW,
                                                  &added)) {
    ADD_FAILURE() << "the memory store";
    return false;
  }
  UniqueCertificateContext certificate(added);
  if (free_first) certificate.reset();
  return CertCloseStore(store, CERT_CLOSE_STORE_CHECK_FLAG) != FALSE;
}

TEST(UniqueCertificateContextTest, GivesTheContextBackWhenItGoes) {
  EXPECT_TRUE(StoreClosesWithNothingHeld(true));
  EXPECT_FALSE(StoreClosesWithNothingHeld(false));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(CRYPT_E_PENDING_CLOSE));
}

TEST(UniqueWindowClassTest, IsEmptyWhenRegistrationFailsAndUnregistersWithItsLastOwner) {
  UniqueWindowClass first(TestClass());
  ASSERT_TRUE(first);
  EXPECT_EQ(first.name(), kClassName);
  EXPECT_TRUE(ClassIsRegistered());

  // The name is taken for this module: RegisterClassW fails.
  const UniqueWindowClass again(TestClass());
  EXPECT_FALSE(again);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_TRUE(again.name().empty());

  UniqueWindowClass moved(std::move(first));
  EXPECT_FALSE(first);
  EXPECT_TRUE(moved);
  first.reset();
  EXPECT_TRUE(ClassIsRegistered());

  UniqueWindowClass assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(ClassIsRegistered());
  assigned.reset();
  EXPECT_FALSE(ClassIsRegistered());
}

}  // namespace
