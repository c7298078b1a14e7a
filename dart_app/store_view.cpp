#include "store_view.h"

#include <cstring>

#include "certificate_request.h"
#include "error_text.h"
#include "plugin_call.h"
#include "store_calls.h"

namespace {

std::string TextAt(const nlohmann::ordered_json& object, const char* key) {
  const auto entry = object.find(key);
  return entry != object.end() && entry->is_string() ? entry->get<std::string>() : "?";
}

std::string CertificateLine(const nlohmann::ordered_json& certificate) {
  const auto key = certificate.find("hasPrivateKey");
  const bool has_key = key != certificate.end() && key->is_boolean() && key->get<bool>();
  return TextAt(certificate, "subject") + " | validade " + ExpiryText(TextAt(certificate, "expirationTime")) + " | " +
         (has_key ? "com chave" : "sem chave");
}

}  // namespace

StoreOutcome ListStoreCertificates(const FlutterStandinEngineServices& services) {
  JsonReply answer;
  if (!CallVexolt(services, EncodeListCertificatesCall(), answer)) {
    return {nullptr, {"Certificados do Windows: sem resposta legível do plugin."}};
  }
  const nlohmann::ordered_json& reply = answer.json();
  if (const auto result = reply.find("result"); result != reply.end() && result->is_array()) {
    std::vector<std::string> lines = {"Certificados do Windows: " + std::to_string(result->size())};
    for (const nlohmann::ordered_json& certificate : *result) {
      if (certificate.is_object()) lines.push_back(CertificateLine(certificate));
    }
    return {reply, lines};
  }
  if (const auto error = reply.find("error"); error != reply.end() && error->is_object()) {
    return {reply, {"Certificados do Windows: " + ErrorText(TextAt(*error, "code"))}};
  }
  return {reply, {std::string("Certificados do Windows: o plugin não atende \"") + kListCertificatesMethod + "\"."}};
}

nlohmann::ordered_json SignWithStoreCertificate(const FlutterStandinEngineServices& services,
                                                const std::string& thumbprint) {
  const std::vector<uint8_t> text(kSignedText, kSignedText + std::strlen(kSignedText));
  SignatureReply answer;
  if (!CallVexolt(services, EncodeSignWithCertificateCall(thumbprint, "SHA256withRSA", text), answer)) {
    return nullptr;
  }
  return answer.json();
}
