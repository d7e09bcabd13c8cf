#include "commands/runtime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace quorvane::commands {
namespace {

using namespace std::chrono_literals;

class FunctionJob final : public Job {
 public:
  explicit FunctionJob(std::move_only_function<void(std::exception_ptr)> body) : body_(std::move(body)) {}
  void run(std::exception_ptr not_started) noexcept override { body_(not_started); }

 private:
  std::move_only_function<void(std::exception_ptr)> body_;
};

std::unique_ptr<Job> job(std::move_only_function<void(std::exception_ptr)> body) {
  return std::make_unique<FunctionJob>(std::move(body));
}

// Raises its flag when destroyed, and takes a while to do so, as a capture that does work in its destructor.
class SlowToDestroy {
 public:
  explicit SlowToDestroy(std::atomic<bool>& destroyed) : destroyed_(&destroyed) {}
  SlowToDestroy(SlowToDestroy&& other) noexcept : destroyed_(std::exchange(other.destroyed_, nullptr)) {}
  ~SlowToDestroy() {
    if (destroyed_ == nullptr) return;
    std::this_thread::sleep_for(20ms);
    *destroyed_ = true;
  }

 private:
  std::atomic<bool>* destroyed_;
};

// Waits until the flag stands, giving up after a minute so that a broken test ends.
bool wait_for(const std::atomic<bool>& flag) {
  const auto limit = std::chrono::steady_clock::now() + 1min;
  while (!flag) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Runtime, BlockingJobsRunAtTheSameTime) {
  // Each job waits for all the others: only a thread per job lets them meet.
  constexpr int jobs = 4;
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int met = 0;
  {
    Runtime runtime;
    for (int i = 0; i < jobs; ++i) {
      runtime.start(job([&](std::exception_ptr) {
        std::unique_lock lock(mutex);
        ++started;
        changed.notify_all();
        if (changed.wait_for(lock, 1min, [&] { return started == jobs; })) ++met;
      }));
    }
  }
  EXPECT_EQ(met, jobs);
}

TEST(Runtime, ItsDestructorWaitsForABlockedJobToTheEndAndForWhatItHeld) {
  std::atomic<bool> destroying = false;
  std::atomic<bool> answered = false;
  std::atomic<bool> released = false;
  auto runtime = std::make_unique<Runtime>();
  runtime->start(job([&, held = SlowToDestroy(released)](std::exception_ptr) {
    // Still blocked when the destructor begins, and a while after.
    wait_for(destroying);
    std::this_thread::sleep_for(20ms);
    answered = true;
  }));
  destroying = true;
  runtime.reset();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(released);
}

void refuse_thread(void (*)(void*), void*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(Runtime, AJobWhoseThreadCannotStartRunsAtOnceWithWhy) {
  std::atomic<bool> released = false;
  std::thread::id ran_on;
  std::error_code why;
  {
    Runtime runtime(refuse_thread);
    runtime.start(job([&, held = SlowToDestroy(released)](std::exception_ptr not_started) {
      ran_on = std::this_thread::get_id();
      try {
        std::rethrow_exception(not_started);
      } catch (const std::system_error& error) {
        why = error.code();
      }
    }));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(why, std::errc::resource_unavailable_try_again);
    EXPECT_TRUE(released);
    // The job is no longer counted: the runtime's end does not wait for it.
  }
}

}  // namespace
}  // namespace quorvane::commands
