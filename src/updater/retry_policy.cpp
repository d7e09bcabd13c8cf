/*
 * Retry rules: which HTTP statuses may pass on a retry, and how long to pause.
 */
#include "updater/retry_policy.h"

#include <algorithm>

namespace quorvane::updater {

bool is_retryable_status(int status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

std::chrono::milliseconds retry_delay(unsigned attempt) {
  constexpr std::chrono::milliseconds first_pause{500};
  // Attempts 0, 1 and 2 pause 500 ms, 1 s and 2 s; the cap holds 4 s from attempt 3 on.
  return first_pause * (1u << std::min(attempt, 3u));
}

}  // namespace quorvane::updater
