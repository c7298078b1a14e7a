#ifndef VEXOLT_CLIENT_STORE_CALLS_H_
#define VEXOLT_CLIENT_STORE_CALLS_H_

#include <flutter/encodable_value.h>
#include <torquenix/shared_names.h>

#include <cstdint>
#include <string>
#include <vector>

#include "json_reply.h"

// The calls on the certificates of the user's personal store: kListCertificatesMethod and
// kSignWithCertificateMethod on kVexoltChannelName.

// The standard-codec method call kListCertificatesMethod, without arguments.
std::vector<uint8_t> EncodeListCertificatesCall();

// The standard-codec method call kSignWithCertificateMethod with the map {"thumbprint": |thumbprint|,
// "algorithm": |algorithm|, "data": |data|}.
std::vector<uint8_t> EncodeSignWithCertificateCall(const std::string& thumbprint,
                                                   const std::string& algorithm,
                                                   const std::vector<uint8_t>& data);

// RFC 4648 base64 with padding, on one line.
std::string Base64Text(const std::vector<uint8_t>& bytes);

// The answer as JsonReply renders it, but a byte-list result (a signature) as its base64 text:
// {"result": "..."}. vexolt-cli prints it and the stand-in application reports it.
class SignatureReply : public JsonReply {
 protected:
  void SuccessInternal(const flutter::EncodableValue* result) override;
};

#endif  // VEXOLT_CLIENT_STORE_CALLS_H_
