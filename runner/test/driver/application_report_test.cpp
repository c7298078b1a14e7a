// What the stand-in application running in TORQUENIX.exe gets: its entry-point arguments, the plugin
// registrar lookups in the table's order, and the certificate plugin's answers through the engine,
// the same as vexolt-cli gets for the same bundle.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "application_report.h"
#include "certificate_files.h"
#include "child_process.h"
#include "file_in_environment.h"
#include "plugin_keys.h"
#include "torquenix_under_test.h"

namespace {

// Starts TORQUENIX.exe with |arguments| and returns the application's report; a JSON null when none
// came.
nlohmann::json ReportOfStart(const std::wstring& arguments = L"", const ChildOptions& options = {}) {
  // Made before the child, which gets its environment when it is created. Locals are destroyed in
  // reverse order, so the child is ended before the report goes away.
  const ApplicationReport report;
  const ChildProcess torquenix(TorquenixCommandLine(arguments), options);
  if (!torquenix.Started()) {
    return nullptr;
  }
  // A report that never came becomes a JSON null, and text that does not parse arrives as a
  // discarded value. Neither is an object, so the callers' is_object check catches both.
  return report.Wait().value_or(nullptr);
}

struct ArgumentsCase {
  const char* name;
  const wchar_t* command_line_arguments;
  std::vector<std::string> expected;
};

const ArgumentsCase kArgumentsCases[] = {
    {"None", L"", {}},
    {"QuotedBlank", L"a \"b c\"", {"a", "b c"}},
    // An argument that is not valid UTF-16 keeps its place, empty.
    {"UnpairedSurrogate", L"x \xD800 y", {"x", "", "y"}},
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// rather than its bytes.
void PrintTo(const ArgumentsCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class EntrypointArgumentsReportTest : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(EntrypointArgumentsReportTest, ApplicationGetsTheCommandLineArguments) {
  const nlohmann::json report = ReportOfStart(GetParam().command_line_arguments);
  // Ends the test before the lookup below, which would throw on a const JSON value that is not an
  // object.
  ASSERT_TRUE(report.is_object()) << report;
  EXPECT_EQ(report["arguments"], nlohmann::json(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(CommandLines, EntrypointArgumentsReportTest, testing::ValuesIn(kArgumentsCases),
                         [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

TEST(PluginRegistrationReportTest, RegistrarsAreLookedUpOnceEachInTheTableOrder) {
  const nlohmann::json report = ReportOfStart();
  ASSERT_TRUE(report.is_object()) << report;
  const std::vector<std::string> table_order(std::begin(kPluginKeys), std::end(kPluginKeys));
  // Comparing whole arrays checks order and number together: a registrar looked up twice, left out
  // or moved makes them differ.
  EXPECT_EQ(report["registrars"], nlohmann::json(table_order));
}

std::string TextOf(const std::wstring& path) {
  // Binary mode leaves line ends untranslated, so the text compares byte for byte. A file that
  // cannot be opened reads as empty.
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder of the system's for temporary files: the plugin writes its scratch file into the working
// directory.
std::wstring TemporaryFolder() {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  return folder;
}

struct CertificateCase {
  const char* name;
  const wchar_t* password_file;
  // A check of the answer itself, on top of the comparison with vexolt-cli, which would also hold
  // if both programs were wrong in the same way.
  void (*expect)(const nlohmann::json& certificate);
};

void ExpectTheBundlesFields(const nlohmann::json& certificate) {
  const nlohmann::json& result = certificate["result"];
  ASSERT_TRUE(result.is_object()) << certificate;
  // Two of the five fields are compared with files below; the count makes the test fail when a
  // field is added or lost.
  EXPECT_EQ(result.size(), 5u);
  EXPECT_EQ(result["subject"], TextOf(CertificateFile(L"subject.txt")));
  EXPECT_EQ(result["expirationTime"], TextOf(CertificateFile(L"expiry.txt")));
}

void ExpectBadPassword(const nlohmann::json& certificate) {
  // Only the code is fixed here; the rest of the error is covered by the comparison with the
  // output of vexolt-cli.
  EXPECT_EQ(certificate["error"]["code"], "BAD_PASSWORD") << certificate;
}

const CertificateCase kCertificateCases[] = {
    {"RightPassword", L"password.txt", ExpectTheBundlesFields},
    {"WrongPassword", L"wrong_password.txt", ExpectBadPassword},
};

void PrintTo(const CertificateCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class CertificateReportTest : public testing::TestWithParam<CertificateCase> {};

TEST_P(CertificateReportTest, ApplicationGetsWhatVexoltCliGets) {
  const std::wstring bundle = CertificateFile(L"certificate.pfx");
  const std::wstring password_file = CertificateFile(GetParam().password_file);
  ChildOptions elsewhere;
  elsewhere.working_directory = TemporaryFolder();

  const FinishedProgram cli = RunToEnd(L"\"" + TorquenixFolder() + L"vexolt-cli.exe\" --password-file \"" +
                                           password_file + L"\" \"" + bundle + L"\"",
                                       OutputStream::kStandardOutput, elsewhere);
  // Any exit code will do, as long as the program ended: the wrong password takes this path too,
  // and the JSON output is what gets judged.
  ASSERT_TRUE(cli.exit_code.has_value());
  // The last argument turns exceptions off, so output that is not JSON fails the next assertion,
  // which prints it.
  const nlohmann::json expected = nlohmann::json::parse(cli.output, nullptr, false);
  ASSERT_TRUE(expected.is_object()) << cli.output;

  // Both variables must be set before ReportOfStart creates the application and stay set until
  // then, so they are named locals rather than temporaries.
  const ScopedVariable certificate_variable(L"STANDIN_CERTIFICATE", bundle);
  const ScopedVariable password_variable(L"STANDIN_PASSWORD_FILE", password_file);
  const nlohmann::json report = ReportOfStart(L"", elsewhere);
  ASSERT_TRUE(report.is_object()) << report;
  // The whole object is compared, result or error, so a difference in any field counts.
  EXPECT_EQ(report["certificate"], expected);
  GetParam().expect(report["certificate"]);
}

INSTANTIATE_TEST_SUITE_P(Passwords, CertificateReportTest, testing::ValuesIn(kCertificateCases),
                         [](const testing::TestParamInfo<CertificateCase>& info) { return info.param.name; });

}  // namespace
