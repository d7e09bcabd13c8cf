// The pace at which the page gets a new web process: at once after a single death, then with a pause that doubles
// while the web process keeps dying, up to a limit, and at once again after a page that stayed up.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "shell/reload_pacing.h"

namespace quorvane::shell {
namespace {

using namespace std::chrono_literals;
using Clock = ReloadPacing::Clock;

TEST(ReloadPacingTest, PausesLongerWhileTheWebProcessKeepsDying) {
  struct Case {
    const char* what;
    // Each death, as the time the page was up since its last reload (or since the launcher started, for the first).
    std::vector<std::chrono::milliseconds> up;
    std::vector<std::chrono::milliseconds> pauses;
  };
  const Case cases[] = {
      {"a single death", {600s}, {0s}},
      {"killed a second after each start", {1s, 1s, 1s, 1s, 1s, 1s}, {0s, 1s, 2s, 4s, 8s, 16s}},
      {"crashing at every load, for long", {1s, 0s, 0s, 0s, 0s, 0s, 0s, 0s}, {0s, 1s, 2s, 4s, 8s, 16s, 30s, 30s}},
      {"up for a minute after its reload", {1s, 1s, 1s, 60s, 1s}, {0s, 1s, 2s, 0s, 1s}},
      {"up for just under a minute", {1s, 1s, 59999ms}, {0s, 1s, 2s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReloadPacing pacing;
    Clock::time_point reloaded{};
    std::vector<std::chrono::milliseconds> pauses;
    for (const auto up : c.up) {
      const auto pause = pacing.pause_before_reload(reloaded + up);
      pauses.push_back(pause);
      reloaded += up + pause;
    }
    EXPECT_EQ(pauses, c.pauses);
  }
}

}  // namespace
}  // namespace quorvane::shell
