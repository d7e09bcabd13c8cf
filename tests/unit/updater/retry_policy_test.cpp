/*
 * Tests the retry policy: which HTTP statuses count as retryable, the pause before each retry, and
 * the with_retries loop. with_retries takes three callables. The attempt gets its zero-based index
 * and returns a value or an AttemptFailure. The sleep gets the pause. The notice gets the failed
 * attempt's index and the coming pause, and may end the loop by returning an error. Recording
 * every call lets the tests check the count and order of attempts, pauses and notices.
 */
#include "updater/retry_policy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/failure_text.h"

namespace quorvane::updater {
namespace {

using std::chrono::milliseconds;

TEST(IsRetryableStatus, TakesOverloadsAndServerFailures) {
  // The retryable set is 408, 429 and the 5xx range up to 599. Neighbours such as 428, 430, 499
  // and 600 are not retryable, nor are 407 or 416.
  for (int status : {408, 429, 500, 503, 599}) EXPECT_TRUE(is_retryable_status(status)) << status;
  for (int status : {200, 206, 301, 400, 404, 407, 416, 428, 430, 499, 600}) {
    EXPECT_FALSE(is_retryable_status(status)) << status;
  }
}

TEST(RetryDelay, DoublesFromHalfASecond) {
  // The pause is 500 ms doubled per retry index and capped at 4000 ms. For example, index 2 gives
  // 500 × 2² = 2000, and index 9 stays at the cap.
  EXPECT_EQ(retry_delay(0), milliseconds(500));
  EXPECT_EQ(retry_delay(1), milliseconds(1000));
  EXPECT_EQ(retry_delay(2), milliseconds(2000));
  EXPECT_EQ(retry_delay(3), milliseconds(4000));
  EXPECT_EQ(retry_delay(9), milliseconds(4000));
}

// Both downloads run their attempts through this loop: it stops at the first success, at the first failure a
// retry cannot cure, or after the fourth attempt, and pauses (after telling of it) only between attempts.
TEST(WithRetries, TriesAgainOnlyWhatMayPassAndAtMostFourTimes) {
  // The bool marks whether another attempt may cure the failure. The text is what with_retries
  // returns when it gives up on that failure.
  const AttemptFailure passing{true, "passe"};
  const AttemptFailure lasting{false, "reste"};
  struct Case {
    const char* name;
    std::vector<AttemptOutcome<int>> outcomes;  // one per attempt, in order
    std::string result;
    std::vector<milliseconds> pauses;
  };
  const std::vector<Case> cases = {
      {"first attempt succeeds", {7}, "7", {}},
      {"fourth attempt succeeds",
       {std::unexpected(passing), std::unexpected(passing), std::unexpected(passing), 7},
       "7",
       {milliseconds(500), milliseconds(1000), milliseconds(2000)}},
      {"failure that may not pass", {std::unexpected(passing), std::unexpected(lasting)}, "reste", {milliseconds(500)}},
      {"four failures that might pass",
       {std::unexpected(passing), std::unexpected(passing), std::unexpected(passing),
        std::unexpected(AttemptFailure{true, "quatrième"})},
       "quatrième",
       {milliseconds(500), milliseconds(1000), milliseconds(2000)}},
  };
  for (const auto& c : cases) {
    std::vector<unsigned> attempts;
    std::vector<milliseconds> slept;
    std::vector<std::pair<unsigned, milliseconds>> noticed;
    const Result<int> result = with_retries<int>(
        [&](unsigned attempt) {
          attempts.push_back(attempt);
          // at() throws if the loop asks for more attempts than the case lists, so an extra
          // attempt fails the test instead of reading past the vector.
          return c.outcomes.at(attempt);
        },
        [&](milliseconds pause) { slept.push_back(pause); },
        [&](unsigned failed, milliseconds pause) -> Status {
          noticed.emplace_back(failed, pause);
          return {};
        });
    // A success is compared through its decimal text and a failure through its message, so one
    // string field covers both outcomes.
    EXPECT_EQ(result ? std::to_string(*result) : result.error(), c.result) << c.name;
    EXPECT_EQ(attempts.size(), c.outcomes.size()) << c.name;
    EXPECT_EQ(slept, c.pauses) << c.name;
    ASSERT_EQ(noticed.size(), c.pauses.size()) << c.name;
    // The notice for failed attempt i carries the same pause that is then slept, e.g. attempt 0 is
    // noticed with 500 ms.
    for (unsigned i = 0; i < noticed.size(); ++i) EXPECT_EQ(noticed[i], std::pair(i, c.pauses[i])) << c.name;
  }
}

TEST(WithRetries, EndsWithTheFailureOfItsNoticeBeforeAnyPause) {
  unsigned attempts = 0;
  std::vector<milliseconds> slept;
  // Every attempt here fails in a way a retry could cure. So only the notice's error can stop the
  // loop after one attempt with nothing slept, and that error becomes the result.
  const Status result = with_retries<void>(
      [&](unsigned) -> AttemptOutcome<void> {
        ++attempts;
        return std::unexpected(AttemptFailure{true, "passe"});
      },
      [&](milliseconds pause) { slept.push_back(pause); },
      [](unsigned, milliseconds) -> Status { return std::unexpected("Lecture impossible"); });
  EXPECT_EQ(testing::failure_text(result), "Lecture impossible");
  EXPECT_EQ(attempts, 1u);
  EXPECT_TRUE(slept.empty());
}

}  // namespace
}  // namespace quorvane::updater
