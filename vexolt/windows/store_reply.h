#ifndef VEXOLT_WINDOWS_STORE_REPLY_H_
#define VEXOLT_WINDOWS_STORE_REPLY_H_

// The error replies of "listCertificates" and "signWithCertificate": one code in capitals, an English
// message, null details. Portable: the codes, the messages and the reading of a system error as a
// cancellation are the same on every build.

#include <cstdint>
#include <string>

namespace vexolt {

inline constexpr char kStoreBadArgumentsCode[] = "BAD_ARGUMENTS";
inline constexpr char kStoreErrorCode[] = "STORE_ERROR";
inline constexpr char kCertificateNotFoundCode[] = "CERTIFICATE_NOT_FOUND";
inline constexpr char kNoPrivateKeyCode[] = "NO_PRIVATE_KEY";
inline constexpr char kUnsupportedAlgorithmCode[] = "UNSUPPORTED_ALGORITHM";
inline constexpr char kCancelledCode[] = "CANCELLED";
inline constexpr char kSigningErrorCode[] = "SIGNING_ERROR";

struct StoreError {
  const char* code;
  std::string message;
};

// Whether a system error code (a Win32 error or an HRESULT, as CryptoAPI's GetLastError and NCrypt's
// SECURITY_STATUS give them) says that the user cancelled a prompt: ERROR_CANCELLED in both forms,
// and the smart card subsystem's SCARD_W_CANCELLED_BY_USER.
bool IsCancellation(std::uint32_t system_error);

// "|what|: |system_text| (0x|code|)", the form every error that the system explains takes; without
// the colon and text when the system has none.
std::string WithSystemText(const std::string& what, const std::string& system_text, std::uint32_t system_error);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_STORE_REPLY_H_
