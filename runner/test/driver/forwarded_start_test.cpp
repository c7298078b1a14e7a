// A second start of TORQUENIX.exe hands its arguments and working directory to the running copy, which
// passes them on to the application in order, a certificate bundle among them included; a start made
// before the application listens waits for it. WM_COPYDATA that is not a well-formed start of ours,
// sent from this process (another process to the program), changes nothing.
#include <gtest/gtest.h>
#include <windows.h>

#include <base_win/utf.h>
#include <base_win/win32_owners.h>
#include <test_support/scoped_variable.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "application_report.h"
#include "certificate_files.h"
#include "child_process.h"
#include "desktop_windows.h"
#include "torquenix_under_test.h"

namespace {

// The dwData of the program's handed-on starts: "TQN" and format 1, written out here on its own.
constexpr ULONG_PTR kOurTag = 0x54514E01;

std::string TextOf(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Utf8(const std::wstring& text) { return Utf8FromUtf16(text).value_or("(not UTF-16)"); }

// A new folder under the system's temporary folder, removed with its files when the object goes.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::wstring& name) {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    path_ = std::wstring(temporary) + name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

nlohmann::json Forwarded(const std::vector<std::string>& arguments, const std::wstring& working_directory) {
  return {{"arguments", arguments}, {"workingDirectory", Utf8(working_directory)}};
}

// Starts a second copy with |arguments| in |working_directory| and gives its exit code.
std::optional<DWORD> SecondStart(const std::wstring& arguments, const std::wstring& working_directory) {
  ChildOptions options;
  options.working_directory = working_directory;
  ChildProcess second(TorquenixCommandLine(arguments), options);
  return second.Started() ? second.WaitForExit(kPatienceMs) : std::nullopt;
}

TEST(ForwardedStartTest, ReachesTheApplicationInOrderWithItsWorkingDirectoryAndTheBundlesCertificate) {
  // A bundle in a folder whose name has a blank and non-ASCII letters.
  const TemporaryFolder bundles(L"certificados ação");
  const std::wstring bundle = bundles.Path() + L"\\meu certificado.pfx";
  ASSERT_TRUE(CopyFileW(CertificateFile(L"certificate.pfx").c_str(), bundle.c_str(), FALSE));
  const TemporaryFolder elsewhere(L"outra pasta");
  const ScopedVariable password(L"STANDIN_PASSWORD_FILE", CertificateFile(L"password.txt"));
  const ApplicationReport report;
  ShownTorquenix first;
  ASSERT_NE(first.Window(), nullptr);
  ASSERT_TRUE(report.WaitFor([](const nlohmann::json&) { return true; }));

  EXPECT_EQ(SecondStart(L"\"" + bundle + L"\" --ler \"\" fim", elsewhere.Path()), 1u);
  EXPECT_EQ(SecondStart(L"depois", bundles.Path()), 1u);

  const std::optional<nlohmann::json> seen =
      report.WaitFor([](const nlohmann::json& now) { return now["forwarded"].size() == 2; });
  ASSERT_TRUE(seen) << report.Now();
  EXPECT_EQ((*seen)["forwarded"], nlohmann::json::array({Forwarded({Utf8(bundle), "--ler", "", "fim"}, elsewhere.Path()),
                                                         Forwarded({"depois"}, bundles.Path())}));
  const nlohmann::json& result = (*seen)["certificate"]["result"];
  ASSERT_TRUE(result.is_object()) << *seen;
  EXPECT_EQ(result["subject"], TextOf(CertificateFile(L"subject.txt")));
  EXPECT_EQ(result["expirationTime"], TextOf(CertificateFile(L"expiry.txt")));
  EXPECT_EQ(first.WaitForExit(0), std::nullopt);
}

TEST(ForwardedStartTest, AStartBeforeTheApplicationListensIsKeptForIt) {
  constexpr wchar_t kListenEvent[] = L"torquenix_test_application_may_listen";
  const UniqueKernelHandle may_listen(CreateEventW(nullptr, TRUE, FALSE, kListenEvent));
  ASSERT_TRUE(may_listen);
  const ScopedVariable listen_variable(L"STANDIN_LISTEN_EVENT", kListenEvent);
  const TemporaryFolder elsewhere(L"outra pasta");
  const ApplicationReport report;
  ShownTorquenix first;
  ASSERT_NE(first.Window(), nullptr);
  ASSERT_TRUE(report.WaitFor([](const nlohmann::json&) { return true; }));

  EXPECT_EQ(SecondStart(L"cedo", elsewhere.Path()), 1u);
  EXPECT_EQ(report.Now()["forwarded"], nlohmann::json::array()) << "the application listened already";

  ASSERT_TRUE(SetEvent(may_listen.get()));
  const std::optional<nlohmann::json> seen =
      report.WaitFor([](const nlohmann::json& now) { return !now["forwarded"].empty(); });
  ASSERT_TRUE(seen) << report.Now();
  EXPECT_EQ((*seen)["forwarded"], nlohmann::json::array({Forwarded({"cedo"}, elsewhere.Path())}));
}

// Sends |window| a WM_COPYDATA with |tag| and |data| and gives its answer; none when it did not answer.
std::optional<LRESULT> SendCopyData(HWND window, ULONG_PTR tag, const std::vector<uint8_t>& data) {
  COPYDATASTRUCT message{};
  message.dwData = tag;
  message.cbData = static_cast<DWORD>(data.size());
  message.lpData = const_cast<uint8_t*>(data.data());
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message), SMTO_ABORTIFHUNG, kPatienceMs,
                           &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(ForwardedStartTest, CopyDataThatIsNotAWellFormedStartOfOursChangesNothing) {
  const ApplicationReport report;
  ShownTorquenix first;
  ASSERT_NE(first.Window(), nullptr);
  ASSERT_TRUE(report.WaitFor([](const nlohmann::json& now) { return now["forwarded"].is_array(); }));

  // A well-formed start: the working directory and one argument, each ending in a zero byte.
  const std::vector<uint8_t> well_formed = BytesOf(std::string("C:\\pasta\0--valido\0", 18));
  std::vector<uint8_t> one_mib(1 << 20, 'x');
  one_mib.back() = 0;
  const struct {
    const char* name;
    ULONG_PTR tag;
    std::vector<uint8_t> data;
  } refused[] = {
      {"another tag", 0x54514E02, well_formed},
      {"tag 0", 0, well_formed},
      {"1 MiB", kOurTag, one_mib},
      {"broken UTF-8", kOurTag, {'C', ':', 0, 0xC3, 0x28, 0}},
      {"encoded surrogate", kOurTag, {'C', ':', 0, 0xED, 0xA0, 0x80, 0}},
      {"last text unterminated", kOurTag, BytesOf("C:\\pasta")},
      {"empty", kOurTag, {}},
  };
  for (const auto& message : refused) {
    SCOPED_TRACE(message.name);
    EXPECT_EQ(SendCopyData(first.Window(), message.tag, message.data), FALSE);
  }
  // Still answering: the next well-formed start is the only one the application gets.
  DWORD_PTR ignored = 0;
  EXPECT_NE(SendMessageTimeoutW(first.Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kPatienceMs, &ignored), 0);
  EXPECT_EQ(SendCopyData(first.Window(), kOurTag, well_formed), TRUE);
  const std::optional<nlohmann::json> seen =
      report.WaitFor([](const nlohmann::json& now) { return !now["forwarded"].empty(); });
  ASSERT_TRUE(seen) << report.Now();
  EXPECT_EQ((*seen)["forwarded"], nlohmann::json::array({{{"arguments", {"--valido"}}, {"workingDirectory", "C:\\pasta"}}}));
  EXPECT_EQ(first.WaitForExit(0), std::nullopt);
}

}  // namespace
