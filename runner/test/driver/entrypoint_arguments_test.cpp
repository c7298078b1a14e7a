// The Dart entry point's arguments as start-up collects them from a real command line: split by the
// system's rules, the program name left out, and an argument that is not valid UTF-16 kept as an
// empty string in its place.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace {

// Everything the probe writes to its standard output until it ends.
std::string OutputOfProbe(const std::wstring& arguments) {
  return RunToEnd(BesideThisProgram(L"startup_probe.exe") + L" " + arguments, OutputStream::kStandardOutput).output;
}

TEST(EntrypointArgumentsTest, FollowTheCommandLineInOrder) {
  // a, then b c quoted as one argument, a lone high surrogate, and não.
  const std::string output = OutputOfProbe(L"arguments a \"b c\" \xD800 n\x00E3o");
  // The UTF-8 bytes of each argument in hexadecimal, written out by hand; the surrogate gives "".
  EXPECT_EQ(output,
            "617267756d656e7473\n"
            "61\n"
            "622063\n"
            "\n"
            "6ec3a36f\n");
}

}  // namespace
