#ifndef DART_APP_CERTIFICATE_REQUEST_H_
#define DART_APP_CERTIFICATE_REQUEST_H_

#include <flutter_standin_app.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// What came of the certificate request the environment asked for.
struct CertificateOutcome {
  // The plugin's reply in vexolt-cli's JSON form; null when no request was made or no readable reply came.
  nlohmann::ordered_json reply;
  // What the certificate card shows.
  std::vector<std::string> card_lines;
};

// When STANDIN_CERTIFICATE names a PKCS#12 bundle, sends "getCertificate" on "vexolt" with its bytes
// and the password from the file STANDIN_PASSWORD_FILE names (without its line end; empty when unset).
CertificateOutcome RequestCertificate(const FlutterStandinEngineServices& services);

// Sends "getCertificate" for the bundle at |bundle_path| (UTF-8), with the password as above.
CertificateOutcome RequestCertificateFile(const FlutterStandinEngineServices& services, const std::string& bundle_path);

// "2031-05-17 09:30:00 UTC" for a count of seconds since 1970 in decimal; the text itself when it is
// not such a count.
std::string ExpiryText(const std::string& seconds_text);

#endif  // DART_APP_CERTIFICATE_REQUEST_H_
