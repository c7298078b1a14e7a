// A failure that the program cannot go on from ends it with the failure's exception code, within
// seconds and without a dialog of the system's (Wine's debugger would keep the process alive), after
// it has written a minidump to %LOCALAPPDATA%\TORQUENIX\crashes and a log line naming the dump. Only
// the five newest dumps are kept.
#include <gtest/gtest.h>
#include <test_support/message_pump.h>
#include <test_support/scoped_variable.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_trace.h"
#include "minidump_reader.h"
#include "support_files.h"
#include "torquenix_under_test.h"

namespace {

// Exception codes written out: the system's for an access violation, the program's documented one
// for std::terminate and abort(), and the system's STATUS_INVALID_CRUNTIME_PARAMETER.
constexpr DWORD kAccessViolation = 0xC0000005;
constexpr DWORD kTerminateCode = 0xE0000001;
constexpr DWORD kPureVirtualCallCode = 0xE0000002;
constexpr DWORD kInvalidParameterCode = 0xC0000417;

// The log line of this process's crash, or an empty text.
std::string CrashLine(const SupportFiles& files, DWORD process_id) {
  for (const std::string& line : files.LogLines()) {
    if (line.find(" " + std::to_string(process_id) + " crash: ") != std::string::npos) {
      return line;
    }
  }
  return {};
}

// The one dump there, checked for the header and |code|, and named in the crash line with |kind|.
void ExpectOneDumpNamedInTheLog(const SupportFiles& files, DWORD process_id, DWORD code, const std::string& kind) {
  const std::vector<std::filesystem::path> dumps = files.Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  const std::filesystem::path& dump = dumps.front();
  EXPECT_EQ(dump.extension(), L".dmp");
  EXPECT_NE(dump.filename().wstring().find(L"TORQUENIX-19.1.1.403-"), std::wstring::npos) << dump;
  EXPECT_NE(dump.filename().wstring().find(L"-" + std::to_wstring(process_id) + L".dmp"), std::wstring::npos)
      << dump;
  const std::optional<MinidumpFacts> facts = ReadMinidump(dump);
  ASSERT_TRUE(facts.has_value());
  EXPECT_TRUE(facts->signature_ok);
  EXPECT_EQ(facts->exception_code, code);

  const std::string line = CrashLine(files, process_id);
  EXPECT_NE(line.find("dump " + dump.filename().string()), std::string::npos) << files.LogText();
  EXPECT_NE(line.find("crash: " + kind + ","), std::string::npos) << line;
}

struct CrashCase {
  const char* name;
  const wchar_t* standin_crash;
  DWORD code;
  // How the log names what caught it.
  const char* kind;
};

void PrintTo(const CrashCase& test_case, std::ostream* stream) { *stream << test_case.name; }

const CrashCase kCrashCases[] = {
    {"AccessViolationOnTheUiThread", L"access-violation", kAccessViolation, "unhandled exception"},
    {"AccessViolationOnAnotherThread", L"thread", kAccessViolation, "unhandled exception"},
    // In the application's library: its own runtime's std::terminate ends in abort().
    {"Terminate", L"terminate", kTerminateCode, "abort"},
};

class ApplicationCrashTest : public testing::TestWithParam<CrashCase> {};

TEST_P(ApplicationCrashTest, EndsWithTheCodeAndLeavesADumpTheLogNames) {
  const SupportFiles files;
  const EngineTrace trace;
  const ScopedVariable crash(L"STANDIN_CRASH", GetParam().standin_crash);
  ChildProcess torquenix(TorquenixCommandLine());
  ASSERT_TRUE(torquenix.Started()) << "CreateProcessW failed, error " << torquenix.StartError();
  EXPECT_EQ(torquenix.WaitForExit(kPatienceMs), GetParam().code);
  // The failure came after the page was drawn.
  EXPECT_GE(trace.CountStartingWith("Frame "), 1);
  ExpectOneDumpNamedInTheLog(files, torquenix.Id(), GetParam().code, GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Failures, ApplicationCrashTest, testing::ValuesIn(kCrashCases),
                         [](const testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

TEST(ApplicationCrashTest, SevenCrashesLeaveTheFiveNewestDumps) {
  const SupportFiles files;
  const ScopedVariable crash(L"STANDIN_CRASH", L"access-violation");
  std::vector<DWORD> process_ids;
  for (int start = 0; start < 7; ++start) {
    ChildProcess torquenix(TorquenixCommandLine());
    ASSERT_TRUE(torquenix.Started()) << "CreateProcessW failed, error " << torquenix.StartError();
    ASSERT_EQ(torquenix.WaitForExit(kPatienceMs), kAccessViolation) << "start " << start;
    process_ids.push_back(torquenix.Id());
  }
  std::vector<std::wstring> expected_endings;
  for (size_t index = 2; index < process_ids.size(); ++index) {
    expected_endings.push_back(L"-" + std::to_wstring(process_ids[index]) + L".dmp");
  }
  const std::vector<std::filesystem::path> dumps = files.Dumps();
  ASSERT_EQ(dumps.size(), 5u);
  for (const std::wstring& ending : expected_endings) {
    EXPECT_TRUE(std::any_of(dumps.begin(), dumps.end(), [&ending](const std::filesystem::path& dump) {
      const std::wstring name = dump.filename().wstring();
      return name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
    })) << "no dump ending in " << std::string(ending.begin(), ending.end());
  }
}

// Failures that the stand-in application cannot cause, caused by a program that sets up the crash
// reporter as TORQUENIX.exe does.
struct ProbeCrashCase {
  const char* name;
  const wchar_t* how;
  // GCC's runtime leaves no function in a pure virtual slot: the call is an access violation there.
  // MSVC's runtime calls its pure virtual call handler.
  std::vector<DWORD> codes;
  std::vector<std::string> kinds;
};

void PrintTo(const ProbeCrashCase& test_case, std::ostream* stream) { *stream << test_case.name; }

const ProbeCrashCase kProbeCrashCases[] = {
    {"PureVirtualCall", L"pure-virtual", {kAccessViolation, kPureVirtualCallCode},
     {"unhandled exception", "pure virtual call"}},
    {"InvalidParameter", L"invalid-parameter", {kInvalidParameterCode}, {"invalid parameter"}},
};

class ProbeCrashTest : public testing::TestWithParam<ProbeCrashCase> {};

TEST_P(ProbeCrashTest, EndsWithTheCodeAndLeavesADumpTheLogNames) {
  const SupportFiles files;
  ChildProcess probe(BesideThisProgram(L"startup_probe.exe") + L" crash " + GetParam().how);
  ASSERT_TRUE(probe.Started()) << "CreateProcessW failed, error " << probe.StartError();
  const std::optional<DWORD> exit_code = probe.WaitForExit(kPatienceMs);
  ASSERT_TRUE(exit_code.has_value());
  const std::vector<DWORD>& codes = GetParam().codes;
  const auto code = std::find(codes.begin(), codes.end(), *exit_code);
  ASSERT_NE(code, codes.end()) << std::hex << *exit_code;
  ExpectOneDumpNamedInTheLog(files, probe.Id(), *code, GetParam().kinds[code - codes.begin()]);
}

INSTANTIATE_TEST_SUITE_P(Failures, ProbeCrashTest, testing::ValuesIn(kProbeCrashCases),
                         [](const testing::TestParamInfo<ProbeCrashCase>& info) { return info.param.name; });

}  // namespace
