#ifndef VEXOLT_WINDOWS_UNSUPPORTED_ALGORITHM_ERROR_H_
#define VEXOLT_WINDOWS_UNSUPPORTED_ALGORITHM_ERROR_H_

namespace vexolt {

// Empties this thread's OpenSSL error queue and tells whether one of its entries said that an
// algorithm is unsupported or unknown (a cipher, digest, PRF, key derivation, PBE scheme or key type
// this OpenSSL does not implement), as opposed to a wrong password or damaged content.
bool TakeUnsupportedAlgorithmError();

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_UNSUPPORTED_ALGORITHM_ERROR_H_
