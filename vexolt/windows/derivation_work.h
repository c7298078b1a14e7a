#ifndef VEXOLT_WINDOWS_DERIVATION_WORK_H_
#define VEXOLT_WINDOWS_DERIVATION_WORK_H_

// What a key derivation or a MAC check that a bundle asks for would cost, read from its algorithm
// identifier before OpenSSL runs it. The cost of one iteration is bounded by allowing only the MD5,
// SHA-1, SHA-2 and SHA-3 digests (for the MAC, the PKCS#12 and PKCS#5 v1 schemes and PBKDF2's PRF);
// every other digest, scrypt and any scheme we cannot read the count of are not run at all.

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>

namespace vexolt {

struct DerivationWork {
  // False for an algorithm we do not run.
  bool supported = true;
  // Iterations of one run. Parameters that OpenSSL cannot decode cost nothing: it refuses them before
  // it derives anything. A count too large to read is the largest count.
  std::int64_t iterations = 0;
};

// One password attempt at the bundle's MAC; call only when the bundle has one.
DerivationWork MacWork(const PKCS12* bundle);

// One decryption under |algorithm| (an encrypted safe, a shrouded key bag).
DerivationWork DecryptionWork(const X509_ALGOR* algorithm);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_DERIVATION_WORK_H_
