#ifndef VEXOLT_WINDOWS_DERIVATION_WORK_H_
#define VEXOLT_WINDOWS_DERIVATION_WORK_H_

// What a key derivation or a MAC check that a bundle asks for would cost, read from its algorithm
// identifier before OpenSSL runs it, in the units of pkcs12_limits.h: iterations × runs × the
// digest's weight (digest_weights.h). A run is one pass of the iterations, which yields one digest
// output: PBKDF2 runs once per output-sized block of the key; the PKCS#12 key derivation runs once
// per output-sized block of each item it derives (the key, then the IV; the MAC key); PBKDF1 derives
// key and IV in one run. Only digests with a weight are run: any other digest, scrypt, and any
// scheme whose count we cannot read are not run at all.

#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdint>

namespace vexolt {

struct DerivationWork {
  // False for an algorithm we do not run.
  bool supported = true;
  // Units of one run of the whole derivation, rounded up. Parameters that OpenSSL cannot decode cost
  // nothing: it refuses them before it derives anything. A price too large to hold is the largest
  // value.
  std::int64_t units = 0;
};

// One password attempt at the bundle's MAC; call only when the bundle has one.
DerivationWork MacWork(const PKCS12* bundle);

// One decryption under |algorithm| (an encrypted safe, a shrouded key bag): its key and its IV.
DerivationWork DecryptionWork(const X509_ALGOR* algorithm);

// Work other than a derivation that a protection asks for, in thousandths of a unit
// (work_weights.h).
struct PassWork {
  // False for a cipher we do not run.
  bool supported = true;
  std::int64_t thousandths = 0;
};

// The cipher's pass over |bytes| of encrypted content under |algorithm|, after its derivation: a
// cipher without a weight is not run. Nothing for parameters that OpenSSL refuses before decrypting.
PassWork CipherPassWork(const X509_ALGOR* algorithm, std::int64_t bytes);

// Bytes of |password| (NUL-terminated; null is "no password") as the PKCS#12 key derivation hashes it:
// UTF-16 with a terminating NUL character when it is UTF-8; otherwise, as OpenSSL reads it then, every
// byte widened to one UTF-16 character. Nothing for no password.
std::int64_t Pkcs12PasswordBytes(const char* password);

// The PKCS#12 key derivation's passes over the salt and |password| for one decryption under
// |algorithm|: per run, the blocks of both at the digest's block weight. Nothing for PBES2 and the
// PKCS#5 v1 schemes, and for parameters that OpenSSL refuses before deriving; call only when
// DecryptionWork() finds the decryption supported.
PassWork DecryptionInputWork(const X509_ALGOR* algorithm, const char* password);

// The same for one password attempt at the bundle's MAC (nothing for PBMAC1); call only when the
// bundle has a MAC and MacWork() finds it supported.
PassWork MacInputWork(const PKCS12* bundle, const char* password);

// The MAC's pass over |bytes| of the bundle's content with its HMAC, once per password attempt: one
// hash iteration's weight per block of its digest, and three blocks for the HMAC's own. Call only when
// the bundle has a MAC and MacWork() finds it supported.
PassWork MacPassWork(const PKCS12* bundle, std::int64_t bytes);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_DERIVATION_WORK_H_
