#include "certificate_request.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "certificate_call.h"
#include "environment.h"
#include "error_text.h"
#include "input_bytes.h"
#include "json_reply.h"
#include "plugin_call.h"

std::string ExpiryText(const std::string& seconds_text) {
  int64_t seconds = 0;
  const char* end = seconds_text.data() + seconds_text.size();
  const auto [stop, error] = std::from_chars(seconds_text.data(), end, seconds);
  if (error != std::errc() || stop != end) return seconds_text;

  using namespace std::chrono;
  const sys_seconds moment{std::chrono::seconds(seconds)};
  const sys_days day = floor<days>(moment);
  const year_month_day date(day);
  const hh_mm_ss time(moment - day);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

namespace {

std::string TextAt(const nlohmann::ordered_json& object, const char* key) {
  const auto entry = object.find(key);
  return entry != object.end() && entry->is_string() ? entry->get<std::string>() : "?";
}

std::vector<std::string> CardLines(const nlohmann::ordered_json& reply) {
  if (const auto result = reply.find("result"); result != reply.end() && result->is_object()) {
    return {"Titular: " + TextAt(*result, "subject"), "Validade: " + ExpiryText(TextAt(*result, "expirationTime"))};
  }
  if (const auto error = reply.find("error"); error != reply.end() && error->is_object()) {
    return {ErrorText(TextAt(*error, "code"))};
  }
  return {std::string("O plugin não atende \"") + kGetCertificateMethod + "\"."};
}

}  // namespace

CertificateOutcome RequestCertificate(const FlutterStandinEngineServices& services) {
  const std::optional<std::string> bundle_path = EnvironmentVariable(L"STANDIN_CERTIFICATE");
  if (!bundle_path) return {nullptr, {"Nenhum certificado solicitado."}};
  return RequestCertificateFile(services, *bundle_path);
}

CertificateOutcome RequestCertificateFile(const FlutterStandinEngineServices& services, const std::string& bundle_path) {
  const std::optional<std::string> bundle = ReadFileBytes(bundle_path);
  if (!bundle) return {nullptr, {"Não foi possível ler " + bundle_path}};
  std::string password;
  if (const std::optional<std::string> password_path = EnvironmentVariable(L"STANDIN_PASSWORD_FILE")) {
    const std::optional<std::string> password_file = ReadFileBytes(*password_path);
    if (!password_file) return {nullptr, {"Não foi possível ler " + *password_path}};
    password = WithoutLineEnd(*password_file);
  }

  const std::vector<uint8_t> message = EncodeCertificateCall(kGetCertificateMethod, std::vector<uint8_t>(bundle->begin(), bundle->end()), password);
  JsonReply answer;
  if (!CallVexolt(services, message, answer)) {
    return {nullptr, {"Sem resposta legível do plugin."}};
  }
  return {answer.json(), CardLines(answer.json())};
}
