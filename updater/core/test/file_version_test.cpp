#include "core/file_version.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace torquenix::update {
namespace {

TEST(FileVersionTest, ParsesFourNumbersAndWritesThemBack) {
  for (const char* text : {"19.1.2.410", "0.0.0.0", "65535.65535.65535.65535", "1.20.300.4000"}) {
    const auto version = FileVersion::Parse(text);
    ASSERT_TRUE(version) << text;
    EXPECT_EQ(version->ToString(), text);
  }
  EXPECT_EQ(FileVersion::Parse("19.1.2.410")->parts, (std::array<std::uint16_t, 4>{19, 1, 2, 410}));
}

TEST(FileVersionTest, RefusesAnythingElse) {
  for (const std::string& text :
       std::initializer_list<std::string>{"", "19.1.2", "19.1.2.410.1", "19.1.2.65536", "19.1.2.99999", "19.1.2.0410",
                                          "19.1.2.-1", "19.1.2.+4", " 19.1.2.4", "19.1.2.4 ", "19..2.4", "19.1.2.4.",
                                          "a.b.c.d", "19.1.2.4x", "1e1.1.1.1", std::string("19.1.2.4\0", 9)}) {
    EXPECT_FALSE(FileVersion::Parse(text)) << text;
  }
}

TEST(FileVersionTest, OrdersByEachPartInTurn) {
  const auto v = [](const char* text) { return *FileVersion::Parse(text); };
  EXPECT_LT(v("19.1.2.409"), v("19.1.2.410"));
  EXPECT_LT(v("19.1.2.410"), v("19.1.3.0"));
  EXPECT_LT(v("19.9.9.9"), v("20.0.0.0"));
  // Numbers, not texts: 9 comes before 10.
  EXPECT_LT(v("19.1.2.9"), v("19.1.2.10"));
  EXPECT_EQ(v("19.1.2.410"), v("19.1.2.410"));
}

}  // namespace
}  // namespace torquenix::update
