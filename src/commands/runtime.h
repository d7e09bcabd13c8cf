#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace quorvane::commands {

// A job that did not complete: an exception escaped it. `description` says what escaped.
struct JobIncomplete {
  std::string description;

  friend bool operator==(const JobIncomplete&, const JobIncomplete&) = default;
};

// What a blocking job ended with: its result or failure text, or the fact that it did not complete.
template <class T>
using JobOutcome = std::expected<Result<T>, JobIncomplete>;

// The asynchronous runtime of the commands. Tasks are short steps (read arguments, take `Busy`, write the
// reply) run in order of submission on a few worker threads; they never wait. A blocking job gets a thread of
// its own for as long as it runs (a game may run for hours), and its continuation is queued as a task when it
// ends. Threads still running when the process ends are abandoned with it.
class Runtime {
 public:
  explicit Runtime(unsigned workers = 2);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Waits until every job has ended and every task has run. The program never gets here: it ends with the
  // window and abandons what still runs; tests do, and must not leave a job behind a destroyed runtime.
  ~Runtime();

  void spawn_task(std::move_only_function<void()> task);

  // Runs `job` on a thread of its own, then `then` as a task with its outcome. An exception escaping `job` is
  // turned into JobIncomplete.
  template <class T>
  void spawn_blocking(std::move_only_function<Result<T>()> job, std::move_only_function<void(JobOutcome<T>)> then) {
    start_blocking([this, job = std::move(job), then = std::move(then)]() mutable {
      JobOutcome<T> outcome = run_guarded(job);
      spawn_task([then = std::move(then), outcome = std::move(outcome)]() mutable { then(std::move(outcome)); });
    });
  }

 private:
  template <class T>
  static JobOutcome<T> run_guarded(std::move_only_function<Result<T>()>& job) {
    try {
      return job();
    } catch (...) {
      return std::unexpected(JobIncomplete{describe_current_exception()});
    }
  }
  static std::string describe_current_exception();
  void start_blocking(std::move_only_function<void()> body);
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::move_only_function<void()>> tasks_;
  unsigned running_jobs_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quorvane::commands
