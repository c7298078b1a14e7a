// The bounded reader when OpenSSL runs out of memory: every allocation in turn is made to fail, and
// each run must fail, or give every certificate of the bundle. Its own program, because OpenSSL takes
// an allocator only before its first allocation.

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "bounded_pkcs12.h"
#include "openssl_owners.h"
#include "pkcs12_limits.h"
#include "test_certificates.h"

namespace {

// Allocations left before the one that fails; negative: none fails.
long allocations_until_failure = -1;

bool NextAllocationFails() {
  if (allocations_until_failure < 0) {
    return false;
  }
  return allocations_until_failure-- == 0;
}

void* Allocate(std::size_t size, const char*, int) {
  return NextAllocationFails() ? nullptr : std::malloc(size);
}

void* Reallocate(void* block, std::size_t size, const char*, int) {
  return NextAllocationFails() ? nullptr : std::realloc(block, size);
}

void Release(void* block, const char*, int) {
  std::free(block);
}

}  // namespace

namespace vexolt {
namespace {

bool SameCertificate(X509* left, X509* right) {
  return X509_cmp(left, right) == 0;
}

TEST(BoundedPkcs12MemoryTest, RunningOutOfMemoryNeverLosesACertificate) {
  // A key, its certificate and three others, unencrypted so that every allocation is the reader's.
  const EvpPkeyPtr key(EVP_EC_gen("P-256"));
  const EvpPkeyPtr other_key(EVP_EC_gen("P-256"));
  ASSERT_TRUE(key && other_key);
  const X509Ptr leaf = NewCertificate(key.get(), "leaf");
  std::vector<X509Ptr> others;
  const CertificatesPtr list(sk_X509_new_null());
  for (int index = 0; index < 3; ++index) {
    others.push_back(NewCertificate(other_key.get(), ("other " + std::to_string(index)).c_str()));
    sk_X509_push(list.get(), others.back().get());
  }
  const Pkcs12Ptr bundle(PKCS12_create("secret", "bundle", key.get(), leaf.get(), list.get(), -1, -1, 1, 1, 0));
  sk_X509_zero(list.get());
  ASSERT_TRUE(bundle);

  bool out_of_memory_seen = false;
  bool completed_without_failure = false;
  for (long failing = 0; failing < 100'000 && !completed_without_failure; ++failing) {
    SCOPED_TRACE(failing);
    RequestBudget budget;
    allocations_until_failure = failing;
    std::variant<Pkcs12Contents, Pkcs12Failure> opened = OpenPkcs12(bundle.get(), "secret", budget);
    completed_without_failure = allocations_until_failure >= 0;
    allocations_until_failure = -1;
    if (const auto* failure = std::get_if<Pkcs12Failure>(&opened)) {
      ASSERT_FALSE(completed_without_failure) << static_cast<int>(*failure);
      out_of_memory_seen = out_of_memory_seen || *failure == Pkcs12Failure::kOutOfMemory;
      continue;
    }
    const Pkcs12Contents& contents = std::get<Pkcs12Contents>(opened);
    ASSERT_TRUE(contents.key);
    // The leaf may be missed where its key could not be compared (the plugin then answers that the
    // bundle does not open); the certificates are all there, in the bundle's order, either way.
    std::vector<X509*> found;
    if (contents.certificate) {
      found.push_back(contents.certificate.get());
    }
    for (int index = 0; index < sk_X509_num(contents.extra_certificates.get()); ++index) {
      found.push_back(sk_X509_value(contents.extra_certificates.get(), index));
    }
    ASSERT_EQ(found.size(), 4U);
    ASSERT_TRUE(SameCertificate(found[0], leaf.get()));
    for (int index = 0; index < 3; ++index) {
      EXPECT_TRUE(SameCertificate(found[1 + index], others[index].get())) << index;
    }
    if (completed_without_failure) {
      EXPECT_TRUE(contents.certificate);
    }
  }
  EXPECT_TRUE(completed_without_failure);
  EXPECT_TRUE(out_of_memory_seen);
}

}  // namespace
}  // namespace vexolt

int main(int argc, char** argv) {
  if (!CRYPTO_set_mem_functions(Allocate, Reallocate, Release)) {
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
