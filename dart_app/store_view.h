#ifndef DART_APP_STORE_VIEW_H_
#define DART_APP_STORE_VIEW_H_

#include <flutter_standin_app.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The certificates already in Windows, as the application sees them through the "vexolt" plugin.
struct StoreOutcome {
  // The "listCertificates" reply in vexolt-cli's JSON form; null when no readable reply came.
  nlohmann::ordered_json reply;
  // What the page shows under the sample certificate: a heading line, then one line per certificate
  // (its subject, its expiry, whether its key is there).
  std::vector<std::string> card_lines;
};

StoreOutcome ListStoreCertificates(const FlutterStandinEngineServices& services);

// The text the application signs when asked to (STANDIN_SIGN_WITH).
inline constexpr char kSignedText[] = "TORQUENIX: texto de teste assinado com um certificado do Windows.";

// Signs kSignedText with SHA256withRSA and the key of the store's certificate with |thumbprint|: the
// reply in vexolt-cli's JSON form, the signature as base64; null when no readable reply came.
nlohmann::ordered_json SignWithStoreCertificate(const FlutterStandinEngineServices& services,
                                                const std::string& thumbprint);

#endif  // DART_APP_STORE_VIEW_H_
