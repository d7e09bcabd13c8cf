#include "commands/runtime.h"

#include <future>
#include <latch>
#include <stdexcept>

#include <gtest/gtest.h>

namespace quorvane::commands {
namespace {

template <class T>
std::future<JobOutcome<T>> run(Runtime& runtime, std::move_only_function<Result<T>()> job) {
  auto promise = std::make_shared<std::promise<JobOutcome<T>>>();
  auto future = promise->get_future();
  runtime.spawn_blocking<T>(std::move(job), [promise](JobOutcome<T> outcome) { promise->set_value(std::move(outcome)); });
  return future;
}

TEST(Runtime, JobOutcomesKeepResultFailureAndEscapedExceptionApart) {
  Runtime runtime;
  auto result = run<int>(runtime, [] { return Result<int>(7); });
  auto failure = run<int>(runtime, []() -> Result<int> { return std::unexpected("Lecture de x impossible : y"); });
  auto escaped = run<int>(runtime, []() -> Result<int> { throw std::runtime_error("index hors limites"); });
  auto unknown = run<int>(runtime, []() -> Result<int> { throw 42; });

  EXPECT_EQ(result.get(), JobOutcome<int>(Result<int>(7)));
  EXPECT_EQ(failure.get(), JobOutcome<int>(Result<int>(std::unexpected("Lecture de x impossible : y"))));
  const auto escaped_outcome = escaped.get();
  ASSERT_FALSE(escaped_outcome.has_value());
  EXPECT_EQ(escaped_outcome.error().description, "la tâche s’est arrêtée sur une exception : index hors limites");
  const auto unknown_outcome = unknown.get();
  ASSERT_FALSE(unknown_outcome.has_value());
  EXPECT_EQ(unknown_outcome.error().description, "la tâche s’est arrêtée sur une exception inconnue");
}

TEST(Runtime, BlockingJobsRunAtTheSameTime) {
  // More jobs than worker threads, each waiting for all the others: only a thread per job lets them finish.
  Runtime runtime(1);
  constexpr int jobs = 4;
  std::latch all_started(jobs);
  std::vector<std::future<JobOutcome<int>>> outcomes;
  for (int i = 0; i < jobs; ++i) {
    outcomes.push_back(run<int>(runtime, [&all_started, i] {
      all_started.arrive_and_wait();
      return Result<int>(i);
    }));
  }
  for (int i = 0; i < jobs; ++i) EXPECT_EQ(outcomes[i].get(), JobOutcome<int>(Result<int>(i)));
}

}  // namespace
}  // namespace quorvane::commands
