// The stand-in for the Dart application: a page with the product name, the entry-point arguments and
// a certificate card read through the "vexolt" plugin, with the certificates of the user's personal
// store under the sample certificate. It listens for later starts of the desktop
// program that the running copy hands on ("torquenix/instance"): it shows their arguments and asks
// the plugin about a .pfx or .p12 file among them. For tests that start the desktop program, the
// environment can ask it for more:
//   STANDIN_CERTIFICATE, STANDIN_PASSWORD_FILE  the bundle and password for the certificate request
//                                               (the password serves forwarded bundles too);
//   STANDIN_REPORT                              where to write what it got, as JSON, when it is done,
//                                               and again after each forwarded start;
//   STANDIN_LISTEN_EVENT                        a named event: the application listens for forwarded
//                                               starts only once it is set;
//   STANDIN_CONSUME_MESSAGES                    top-level window messages the engine is to consume
//                                               (answering 0), as numbers separated by commas, e.g.
//                                               "0x0005,0x001D";
//   STANDIN_CRASH                               a failure after the page is shown (crash_on_demand.h);
//   STANDIN_UPDATE_CHECK=now                    a check for updates ("checkNow") as it starts;
//   STANDIN_UPDATE_CHECK=now,forwarded          that, and another at each forwarded start;
//   STANDIN_UPDATE_INSTALL=now                  "installAndRestart" once an update is ready;
//   STANDIN_SIGN_WITH=THUMBPRINT                kSignedText signed with SHA256withRSA and the store's
//                                               certificate of that thumbprint, in the report under
//                                               "signature".
// The update state it last got is on its page and in the report under "update" (left out until the
// desktop program has answered). The store's certificates are in the report under "store".

#include <flutter_standin_app.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "certificate_request.h"
#include "crash_on_demand.h"
#include "environment.h"
#include "forwarded_starts.h"
#include "listen_gate.h"
#include "report.h"
#include "store_view.h"
#include "update_view.h"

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

// Forwarded starts shown on the page, the latest ones.
constexpr size_t kShownForwardedStarts = 5;

// What the application has got so far, shown on its page and written to its report.
struct ApplicationState {
  const FlutterStandinEngineServices* services = nullptr;
  std::vector<std::string> arguments;
  std::vector<std::string> registrar_keys;
  CertificateOutcome certificate;
  StoreOutcome store;
  // The "signWithCertificate" reply; none unless the environment asked for one.
  std::optional<nlohmann::ordered_json> signature;
  std::vector<ForwardedStartSeen> forwarded;
  std::optional<std::string> report_path;
  // The desktop program's last update state map; none before it answered.
  std::optional<nlohmann::ordered_json> update;
  bool check_updates_when_forwarded = false;
};

// Lives as long as the library: the engine calls back into it for forwarded starts.
ApplicationState state;

// As JSON, so that empty arguments and blanks inside arguments can be seen.
std::string ListText(const std::vector<std::string>& texts) {
  return nlohmann::json(texts).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The update state in the page's language; a state this application does not know, as it came.
std::string UpdateStateText(const std::string& update_state) {
  static const std::map<std::string, std::string> texts = {
      {"disabled", "desativada"}, {"idle", "aguardando"},          {"checking", "verificando"},
      {"downloading", "baixando"}, {"ready", "pronta para instalar"}, {"failed", "falhou"},
  };
  const auto text = texts.find(update_state);
  return text != texts.end() ? text->second : update_state;
}

void ShowPage() {
  std::vector<std::string> lines = {
      "Argumentos: " + ListText(state.arguments),
      "Plugins registrados: " + std::to_string(state.registrar_keys.size()),
  };
  const size_t first_shown = state.forwarded.size() > kShownForwardedStarts ? state.forwarded.size() - kShownForwardedStarts : 0;
  if (state.update) {
    std::string line = "Atualização: " + UpdateStateText(state.update->value("state", "?"));
    if (state.update->contains("version")) line += " " + state.update->value("version", "");
    if (state.update->contains("received") && state.update->contains("total")) {
      line += " (" + std::to_string(state.update->value("received", int64_t{0})) + " de " +
              std::to_string(state.update->value("total", int64_t{0})) + " bytes)";
    }
    lines.push_back(line);
  }
  for (size_t index = first_shown; index < state.forwarded.size(); ++index) {
    lines.push_back("Aberto de novo com: " + ListText(state.forwarded[index].arguments));
  }
  std::vector<const char*> line_texts;
  for (const std::string& line : lines) line_texts.push_back(line.c_str());
  std::vector<const char*> card_texts;
  for (const std::string& line : state.certificate.card_lines) card_texts.push_back(line.c_str());
  card_texts.push_back("");
  for (const std::string& line : state.store.card_lines) card_texts.push_back(line.c_str());

  const FlutterStandinPage page{kProductName,      line_texts.data(), line_texts.size(),
                                kCardTitle,        card_texts.data(), card_texts.size()};
  state.services->show_page(state.services->context, &page);
}

void WriteApplicationReport() {
  if (!state.report_path) return;
  nlohmann::ordered_json forwarded = nlohmann::ordered_json::array();
  for (const ForwardedStartSeen& start : state.forwarded) {
    forwarded.push_back({{"arguments", start.arguments}, {"workingDirectory", start.working_directory}});
  }
  nlohmann::ordered_json report = {
      {"arguments", state.arguments},
      {"registrars", state.registrar_keys},
      {"certificate", state.certificate.reply},
      {"forwarded", forwarded},
      {"store", state.store.reply},
  };
  if (state.signature) report["signature"] = *state.signature;
  // Only once the desktop program has told the state: an engine without the update channel has none.
  if (state.update) report["update"] = *state.update;
  WriteReport(*state.report_path, report);
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& ending) {
  if (text.size() < ending.size()) return false;
  for (size_t index = 0; index < ending.size(); ++index) {
    if (std::tolower(static_cast<unsigned char>(text[text.size() - ending.size() + index])) != ending[index]) return false;
  }
  return true;
}

// |argument| as a path; a relative one is relative to the working directory of the start it came with.
std::string PathOf(const std::string& argument, const std::string& working_directory) {
  const std::filesystem::path path(std::u8string(argument.begin(), argument.end()));
  if (path.is_absolute() || working_directory.empty()) return argument;
  const std::u8string joined =
      (std::filesystem::path(std::u8string(working_directory.begin(), working_directory.end())) / path).u8string();
  return std::string(joined.begin(), joined.end());
}

void TakeForwardedStart(const ForwardedStartSeen& start) {
  state.forwarded.push_back(start);
  if (state.check_updates_when_forwarded) CheckForUpdatesNow();
  for (const std::string& argument : start.arguments) {
    if (EndsWithIgnoringCase(argument, ".pfx") || EndsWithIgnoringCase(argument, ".p12")) {
      state.certificate = RequestCertificateFile(*state.services, PathOf(argument, start.working_directory));
      break;
    }
  }
  ShowPage();
  WriteApplicationReport();
}

}  // namespace

extern "C" __declspec(dllexport) void FlutterStandinAppMain(const FlutterStandinEngineServices* services) {
  CrashAtStartIfAsked();
  if (const std::optional<std::string> ids = EnvironmentVariable(L"STANDIN_CONSUME_MESSAGES")) {
    for (const uint32_t id : MessageIds(*ids)) services->consume_window_message(services->context, id, 0);
  }
  state.services = services;
  state.arguments = Arguments(*services);
  state.registrar_keys = RegistrarKeys(*services);
  state.certificate = RequestCertificate(*services);
  state.store = ListStoreCertificates(*services);
  if (const std::optional<std::string> thumbprint = EnvironmentVariable(L"STANDIN_SIGN_WITH")) {
    state.signature = SignWithStoreCertificate(*services, *thumbprint);
  }
  state.report_path = EnvironmentVariable(L"STANDIN_REPORT");
  ShowPage();
  WriteApplicationReport();
  CrashLaterIfAsked();
  const std::optional<std::string> update_check = EnvironmentVariable(L"STANDIN_UPDATE_CHECK");
  state.check_updates_when_forwarded = update_check == "now,forwarded";
  WhenAllowedToListen([] { ListenForForwardedStarts(*state.services, TakeForwardedStart); });
  WatchUpdates(*services, update_check == "now" || state.check_updates_when_forwarded,
               EnvironmentVariable(L"STANDIN_UPDATE_INSTALL") == "now", [](const nlohmann::ordered_json& update) {
                 state.update = update;
                 ShowPage();
                 WriteApplicationReport();
               });
}

static_assert(std::is_same_v<decltype(&FlutterStandinAppMain), FlutterStandinAppEntry>,
              "the entry must have the type the engine calls it through");
