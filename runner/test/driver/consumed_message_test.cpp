// A top-level window message that the engine consumes gets none of TORQUENIX.exe's own handling. The
// stand-in application asks its engine to consume the messages listed in STANDIN_CONSUME_MESSAGES.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>

#include "child_process.h"
#include "desktop_windows.h"
#include "file_in_environment.h"
#include "torquenix_under_test.h"

namespace {

// Starts TORQUENIX.exe with the engine consuming |message_ids|; the window is null when it did not come.
struct ConsumingTorquenix {
  explicit ConsumingTorquenix(const wchar_t* message_ids)
      : consume(L"STANDIN_CONSUME_MESSAGES", message_ids), window(torquenix.Window()) {}

  ScopedVariable consume;
  ShownTorquenix torquenix;
  HWND window = nullptr;
};

struct ConsumedCase {
  const char* name;
  const wchar_t* message_ids;
  // Does what the host would answer the message with, and checks that it did not.
  void (*expect_no_host_handling)(HWND window);
};

void ResizeLeavesTheViewAsItWas(HWND window) {
  const HWND view = ViewOf(window);
  ASSERT_NE(view, nullptr);
  const RECT before = RectInParent(view);
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 1000, 760, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  const RECT client = ClientRectOf(window);
  const RECT after = RectInParent(view);
  EXPECT_FALSE(EqualRect(&after, &client));
  EXPECT_TRUE(EqualRect(&after, &before));
}

void WindowCanBeMadeSmallerThanTheMinimum(HWND window) {
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  const RECT rect = OuterRectOf(window);
  EXPECT_LT(rect.right - rect.left, 400);
  EXPECT_LT(rect.bottom - rect.top, 480);
}

const ConsumedCase kConsumedCases[] = {
    {"Size", L"0x0005", ResizeLeavesTheViewAsItWas},
    {"GetMinMaxInfo", L"0x0024", WindowCanBeMadeSmallerThanTheMinimum},
};

void PrintTo(const ConsumedCase& test_case, std::ostream* stream) { *stream << test_case.name; }

class ConsumedMessageTest : public testing::TestWithParam<ConsumedCase> {};

TEST_P(ConsumedMessageTest, GetsNoneOfTheHostsHandling) {
  const ConsumingTorquenix program(GetParam().message_ids);
  ASSERT_NE(program.window, nullptr);
  GetParam().expect_no_host_handling(program.window);
}

INSTANTIATE_TEST_SUITE_P(Messages, ConsumedMessageTest, testing::ValuesIn(kConsumedCases),
                         [](const testing::TestParamInfo<ConsumedCase>& info) { return info.param.name; });

// WM_CLOSE is answered by the window procedure before anyone else, the engine included.
TEST(ConsumedCloseTest, StillAsksBeforeClosing) {
  ConsumingTorquenix program(L"0x0010");
  ASSERT_NE(program.window, nullptr);
  const HWND box = RequestClose(program.window, program.torquenix.Id());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TitleOf(box), L"Sair");
  AnswerBox(box, IDYES);
  EXPECT_EQ(program.torquenix.WaitForExit(kPatienceMs), 0u);
}

}  // namespace
