// The parts of the platform layer that read the same on every system.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace pf = kv::platform;

namespace {

std::vector<std::string> tail(const std::vector<std::string>& args) {
  return std::vector<std::string>(args.begin() + 5, args.end());
}

}  // namespace

// The window asks for 1280 by 860, and on a smaller screen for the work area
// whole, at its corner, so that its bottom edge is on the screen.
TEST(AppWindow, TakesTheWorkAreaWhenTheScreenIsSmaller) {
  struct Case {
    const char* what;
    std::optional<pf::WorkArea> area;
    std::vector<std::string> want;
  } cases[] = {
      {"no work area known", std::nullopt, {"--window-size=1280,860"}},
      {"a large screen", pf::WorkArea{0, 0, 1920, 1040}, {"--window-size=1280,860"}},
      {"exactly the window", pf::WorkArea{0, 0, 1280, 860}, {"--window-size=1280,860"}},
      {"a 1366x768 laptop less its task bar",
       pf::WorkArea{0, 0, 1366, 728},
       {"--window-size=1280,728", "--window-position=0,0"}},
      {"a narrow screen to the left of the main one",
       pf::WorkArea{-1024, 0, 1024, 1400},
       {"--window-size=1024,860", "--window-position=-1024,0"}},
      {"a task bar on top", pf::WorkArea{0, 40, 1280, 760}, {"--window-size=1280,760", "--window-position=0,40"}},
      {"an empty area is no answer", pf::WorkArea{0, 0, 0, 0}, {"--window-size=1280,860"}},
  };
  for (const Case& c : cases) {
    const auto args = pf::appWindowArgs("http://127.0.0.1:47825/", c.area);
    ASSERT_GE(args.size(), 6u) << c.what;
    EXPECT_EQ(args[0], "--app=http://127.0.0.1:47825/") << c.what;
    EXPECT_EQ(tail(args), c.want) << c.what;
  }
}
