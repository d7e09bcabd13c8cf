/*
 * The pause and the planned reload time persist between calls, so each result depends on the
 * deaths before it.
 */
#include "shell/reload_pacing.h"

#include <algorithm>

namespace quorvane::shell {

std::chrono::milliseconds ReloadPacing::pause_before_reload(Clock::time_point died) {
  const bool kept_dying = last_reload_ && died - *last_reload_ < STAYED_UP;
  if (!kept_dying) {
    pause_ = std::chrono::milliseconds{0};
  } else {
    // Quick deaths give 1000, 2000, 4000 … ms, capped at 30000.
    pause_ = pause_.count() == 0 ? FIRST_PAUSE : std::min(pause_ * 2, LONGEST_PAUSE);
  }
  last_reload_ = died + pause_;
  return pause_;
}

}  // namespace quorvane::shell
