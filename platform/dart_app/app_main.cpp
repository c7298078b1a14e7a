// The stand-in for the Dart application: a page with the product name, the entry-point arguments and
// a certificate card read through the "vexolt" plugin. For tests that start the desktop program, the
// environment can ask it for more:
//   STANDIN_CERTIFICATE, STANDIN_PASSWORD_FILE  the bundle and password for the certificate request;
//   STANDIN_REPORT                              where to write what it got, as JSON, when it is done;
//   STANDIN_CONSUME_MESSAGES                    top-level window messages the engine is to consume
//                                               (answering 0), as numbers separated by commas, e.g.
//                                               "0x0005,0x001D";
//   STANDIN_CRASH                               a failure after the page is shown (crash_on_demand.h).

#include <flutter_standin_app.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "certificate_request.h"
#include "crash_on_demand.h"
#include "environment.h"
#include "report.h"

namespace {

constexpr char kProductName[] = "TORQUENIX";
constexpr char kCardTitle[] = "Certificado digital";

std::vector<std::string> Arguments(const FlutterStandinEngineServices& services) {
  return std::vector<std::string>(services.argv, services.argv + services.argc);
}

std::vector<std::string> RegistrarKeys(const FlutterStandinEngineServices& services) {
  std::vector<std::string> keys;
  const size_t count = services.registrar_lookup_count(services.context);
  for (size_t index = 0; index < count; ++index) keys.emplace_back(services.registrar_lookup_key(services.context, index));
  return keys;
}

// The numbers of a list such as "0x0005,0x001D" (decimal, 0x hexadecimal or 0 octal); entries that
// are not numbers are left out.
std::vector<uint32_t> MessageIds(const std::string& list) {
  std::vector<uint32_t> ids;
  std::istringstream entries(list);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    char* end = nullptr;
    const unsigned long long id = std::strtoull(entry.c_str(), &end, 0);
    if (end != entry.c_str() && *end == '\0' && id <= UINT32_MAX) ids.push_back(static_cast<uint32_t>(id));
  }
  return ids;
}

void ShowPage(const FlutterStandinEngineServices& services,
              const std::vector<std::string>& arguments,
              const std::vector<std::string>& registrar_keys,
              const std::vector<std::string>& card_lines) {
  // As JSON, so that empty arguments and blanks inside arguments can be seen.
  const std::vector<std::string> lines = {
      "Argumentos: " + nlohmann::json(arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
      "Plugins registrados: " + std::to_string(registrar_keys.size()),
  };
  std::vector<const char*> line_texts;
  for (const std::string& line : lines) line_texts.push_back(line.c_str());
  std::vector<const char*> card_texts;
  for (const std::string& line : card_lines) card_texts.push_back(line.c_str());

  const FlutterStandinPage page{kProductName,      line_texts.data(), line_texts.size(),
                                kCardTitle,        card_texts.data(), card_texts.size()};
  services.show_page(services.context, &page);
}

}  // namespace

extern "C" __declspec(dllexport) void FlutterStandinAppMain(const FlutterStandinEngineServices* services) {
  if (const std::optional<std::string> ids = EnvironmentVariable(L"STANDIN_CONSUME_MESSAGES")) {
    for (const uint32_t id : MessageIds(*ids)) services->consume_window_message(services->context, id, 0);
  }
  const std::vector<std::string> arguments = Arguments(*services);
  const std::vector<std::string> registrar_keys = RegistrarKeys(*services);
  const CertificateOutcome certificate = RequestCertificate(*services);
  ShowPage(*services, arguments, registrar_keys, certificate.card_lines);
  CrashLaterIfAsked();

  if (const std::optional<std::string> report_path = EnvironmentVariable(L"STANDIN_REPORT")) {
    const nlohmann::ordered_json report = {
        {"arguments", arguments},
        {"registrars", registrar_keys},
        {"certificate", certificate.reply},
    };
    WriteReport(*report_path, report);
  }
}

static_assert(std::is_same_v<decltype(&FlutterStandinAppMain), FlutterStandinAppEntry>,
              "the entry must have the type the engine calls it through");
