#pragma once

// The one retry policy of the engine's downloads (the manifest and each object): four attempts at most, with
// pauses of 0.5 s, 1 s and 2 s between them, and a retry only for failures that may pass.

#include <chrono>
#include <expected>
#include <functional>
#include <type_traits>
#include <utility>

#include "platform/result.h"
#include "updater/pause.h"

namespace quorvane::updater {

inline constexpr unsigned attempt_count = 4;

// How an attempt failed, and whether another attempt may cure it.
struct AttemptFailure {
  bool retryable;
  Failure text;
};

template <class T>
using AttemptOutcome = std::expected<T, AttemptFailure>;

// Statuses that a retry may cure: 408, 429 and 500 to 599.
bool is_retryable_status(int status);

// The pause after attempt number `attempt` (from 0): 500 ms shifted left by min(attempt, 3).
std::chrono::milliseconds retry_delay(unsigned attempt);

// Told of each pause before it is taken, with the number of the attempt that failed; a failure it returns ends
// the attempts with its text.
using PauseNotice = std::function<Status(unsigned failed_attempt, std::chrono::milliseconds pause)>;

// Runs attempt(0), attempt(1), ... until one succeeds or fails for good, or the fourth fails; the result is the
// last attempt's. The failures of earlier attempts are forgotten.
template <class T>
Result<T> with_retries(const std::function<AttemptOutcome<T>(unsigned attempt)>& attempt, const Sleeper& sleep,
                       const PauseNotice& before_pause = {}) {
  for (unsigned number = 0;; ++number) {
    auto outcome = attempt(number);
    if (outcome) {
      if constexpr (std::is_void_v<T>) {
        return {};
      } else {
        return std::move(*outcome);
      }
    }
    if (!outcome.error().retryable || number + 1 == attempt_count) {
      return std::unexpected(std::move(outcome.error().text));
    }
    const auto pause = retry_delay(number);
    if (before_pause) {
      if (auto noticed = before_pause(number, pause); !noticed) return forward_failure(noticed);
    }
    sleep(pause);
  }
}

}  // namespace quorvane::updater
