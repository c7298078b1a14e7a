// The support log, %LOCALAPPDATA%\TORQUENIX\logs\TORQUENIX.log, as support staff read it after a user's
// session: one UTF-8 line per event with the UTC time and the process id, the events of the start, of
// the certificate requests and of the end, and nothing the user typed or opened. It rotates at its size
// limit, keeping three files.
#include <base_win/win32_owners.h>
#include <gtest/gtest.h>
#include <test_support/message_pump.h>
#include <test_support/scoped_variable.h>
#include <torquenix/shared_names.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "application_report.h"
#include "certificate_files.h"
#include "child_process.h"
#include "support_files.h"
#include "torquenix_under_test.h"

namespace {

std::string LineStart(DWORD process_id) {
  return R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z )" + std::to_string(process_id) + " ";
}

// The index of the first line at or after |from| that matches |pattern|; lines.size() when none does.
size_t FindLine(const std::vector<std::string>& lines, size_t from, const std::string& pattern) {
  const std::regex expression(pattern);
  for (size_t index = from; index < lines.size(); ++index) {
    if (std::regex_search(lines[index], expression)) {
      return index;
    }
  }
  return lines.size();
}

TEST(SupportLogTest, SessionIsLoggedInOrderWithoutWhatTheUserGave) {
  const SupportFiles files;
  const ScopedVariable bundle(L"STANDIN_CERTIFICATE", CertificateFile(L"distinctive.pfx"));
  const ScopedVariable password_file(L"STANDIN_PASSWORD_FILE", CertificateFile(L"distinctive_password.txt"));
  const std::string password = "Xilogravura-Quantica-7319";
  ASSERT_NE(FileText(CertificateFile(L"distinctive_password.txt")).find(password), std::string::npos);
  wchar_t temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporary);
  ChildOptions elsewhere;
  elsewhere.working_directory = temporary;

  const ApplicationReport report;
  ShownTorquenix torquenix(L"um \"dois tres\"", elsewhere);
  ASSERT_NE(torquenix.Window(), nullptr);
  const std::optional<nlohmann::json> answer = report.Wait();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE((*answer)["certificate"]["result"].is_object()) << *answer;
  const HWND box = RequestClose(torquenix.Window(), torquenix.Id());
  ASSERT_NE(box, nullptr);
  AnswerBox(box, IDYES);
  ASSERT_EQ(torquenix.WaitForExit(kPatienceMs), 0u);

  const std::string text = files.LogText();
  EXPECT_TRUE(IsUtf8(text));
  EXPECT_EQ(text.find(password), std::string::npos);
  EXPECT_EQ(text.find("BEGIN"), std::string::npos);
  EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(text.find("dois"), std::string::npos);

  const std::vector<std::string> lines = files.LogLines();
  const std::string start = LineStart(torquenix.Id());
  for (const std::string& line : lines) {
    EXPECT_TRUE(std::regex_search(line, std::regex(start))) << line;
  }
  // The engine starts before the plugins are registered with it; the application asks for the
  // certificate before its first frame is drawn, and the frame shows the window.
  const std::vector<std::string> events = {
      R"(start: TORQUENIX 19\.1\.1\.403, Windows \d+\.\d+\.\d+, \d+ DPI, 2 arguments$)", "engine started$",
      "plugins registered: 11$", "certificate request: getCertificate answered success$", "first frame shown$",
      "exit code 0$",
  };
  size_t next = 0;
  for (const std::string& event : events) {
    next = FindLine(lines, next, start + event);
    ASSERT_LT(next, lines.size()) << "no line " << event << " in order in\n" << text;
    ++next;
  }
}

// A copy of the program that holds the single-instance mutex, as far as starts can tell: each start
// logs its start and its exit code 1, and nothing waits for a window.
TEST(SupportLogTest, RotatesAtItsSizeAndKeepsThreeFiles) {
  const SupportFiles files;
  constexpr uintmax_t kRotationBytes = 300;
  const ScopedVariable rotation(L"TORQUENIX_TEST_LOG_ROTATION_BYTES", std::to_wstring(kRotationBytes));
  const UniqueKernelHandle running_copy(CreateMutexA(nullptr, TRUE, kSingleInstanceMutexName));
  ASSERT_TRUE(running_copy);
  DWORD last_process = 0;
  for (int start = 0; start < 8; ++start) {
    ChildProcess torquenix(TorquenixCommandLine());
    ASSERT_TRUE(torquenix.Started()) << "CreateProcessW failed, error " << torquenix.StartError();
    ASSERT_EQ(torquenix.WaitForExit(kPatienceMs), 1u);
    last_process = torquenix.Id();
  }

  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(files.LogFolder())) {
    names.push_back(entry.path().filename().wstring());
    EXPECT_LE(entry.file_size(), kRotationBytes) << entry.path();
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"TORQUENIX.1.log", L"TORQUENIX.2.log", L"TORQUENIX.log"}));
  const std::vector<std::string> lines = files.LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_search(lines.back(), std::regex(LineStart(last_process) + "exit code 1$"))) << lines.back();
}

}  // namespace
