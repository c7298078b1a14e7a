#ifndef VEXOLT_WINDOWS_CERTIFICATE_KEY_H_
#define VEXOLT_WINDOWS_CERTIFICATE_KEY_H_

// The subject public key of an X.509 certificate, checked against key_limits.h before OpenSSL decodes
// the certificate: decoding a certificate decodes its key at once, and the work that costs is priced.

#include "key_limits.h"

namespace vexolt {

// |der| is the certificate's encoding. kUndecodable when it does not decode as a certificate: OpenSSL
// would refuse it, though only after decoding its key.
KeyCheck CheckCertificateKey(const unsigned char* der, long length);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_CERTIFICATE_KEY_H_
