// Arbitrary bytes at the certificate plugin, the two ways the application can send them: the first
// byte chooses between the rest as the bundle of a "getCertificate" call and the rest as the whole
// message on "vexolt". Every message must get exactly one reply, and nothing may crash or leak.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "certificate_call.h"
#include "plugin_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole run, as the application keeps its engine.
  static const std::unique_ptr<PluginSession> session = PluginSession::Start();
  if (!session) {
    std::abort();
  }
  if (size == 0) {
    return 0;
  }
  const std::vector<uint8_t> payload(data + 1, data + size);
  const bool whole_message = (data[0] & 1) != 0;
  const std::vector<uint8_t> message =
      whole_message ? payload : EncodeCertificateCall(kGetCertificateMethod, payload, "fuzz");
  if (session->Send(message).size() != 1) {
    std::abort();
  }
  return 0;
}
