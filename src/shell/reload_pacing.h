#pragma once

#include <chrono>
#include <optional>

namespace quorvane::shell {

// When to give the page a new web process after its last one died. A web process that dies once (killed, out of
// memory) is replaced at once; one that keeps dying (a crash at every load) is replaced less and less often, so
// that the launcher does not spend the player's machine restarting it. A page that stayed up a while is back to
// being replaced at once.
class ReloadPacing {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds FIRST_PAUSE{1000};
  static constexpr std::chrono::milliseconds LONGEST_PAUSE{30000};
  // A page up this long after its reload no longer counts as one that keeps dying.
  static constexpr std::chrono::milliseconds STAYED_UP{60000};

  // For a web process that died at `died`: how long to wait before loading the page again.
  std::chrono::milliseconds pause_before_reload(Clock::time_point died);

 private:
  std::chrono::milliseconds pause_{0};
  std::optional<Clock::time_point> last_reload_;
};

}  // namespace quorvane::shell
