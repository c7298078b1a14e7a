#ifndef VEXOLT_CLIENT_CERTIFICATE_CALL_H_
#define VEXOLT_CLIENT_CERTIFICATE_CALL_H_

#include <torquenix/shared_names.h>

#include <cstdint>
#include <string>
#include <vector>

// The channel the certificate plugin answers on is kVexoltChannelName, its method kGetCertificateMethod.

// The standard-codec method call |method| with the map {"certificate": |bundle|, "password": |password|}.
std::vector<uint8_t> EncodeCertificateCall(const std::string& method,
                                           const std::vector<uint8_t>& bundle,
                                           const std::string& password);

#endif  // VEXOLT_CLIENT_CERTIFICATE_CALL_H_
