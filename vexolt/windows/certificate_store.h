#ifndef VEXOLT_WINDOWS_CERTIFICATE_STORE_H_
#define VEXOLT_WINDOWS_CERTIFICATE_STORE_H_

// The methods that work on the certificates already in Windows, the current user's personal store
// (CurrentUser\MY): "listCertificates" and "signWithCertificate". Each answers |result| exactly once,
// before it returns, with a success or one error of store_reply.h. The Windows build implements them
// over the system's store and keys (certificate_store_windows.cpp, certificate_signing_windows.cpp);
// elsewhere there is no such store, and certificate_store_elsewhere.cpp answers STORE_ERROR after the
// same argument checks.

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <memory>

namespace vexolt {

using StoreResult = flutter::MethodResult<flutter::EncodableValue>;

// |arguments| as the call brought them (null when absent). The answer is a list of the maps of
// store_certificate.h's CertificateEntry, in the store's order; a certificate that cannot be read is
// left out. Never opens a key.
void ListCertificates(const flutter::EncodableValue* arguments, std::unique_ptr<StoreResult> result);

// |arguments| is null when the call brought no map (store_request.h). The answer is the signature, a
// byte list, most significant byte first.
void SignWithCertificate(const flutter::EncodableMap* arguments, std::unique_ptr<StoreResult> result);

}  // namespace vexolt

#endif  // VEXOLT_WINDOWS_CERTIFICATE_STORE_H_
