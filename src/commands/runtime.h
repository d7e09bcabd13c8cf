#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace quorvane::commands {

class Runtime;

// Work that blocks (on disk, on the network, on a game that may run for hours), run once on a thread of its own.
class Job {
 public:
  virtual ~Job() = default;
  // On the job's own thread, with no exception; or, when no thread could be started for it, on the caller's
  // thread with what starting threw.
  virtual void run(std::exception_ptr not_started) noexcept = 0;

 private:
  friend class Runtime;
  Runtime* runtime_ = nullptr;
};

// The runtime of the commands' blocking jobs. A call's first steps (reading its arguments, taking `Busy`,
// starting its job) run on the main thread as the call is dispatched and never block, so calls take `Busy` in
// the order the page sent them; each job then runs on a thread of its own (no bounded pool: a game holds its
// thread for as long as it runs), and its call is answered at the end of that thread. Threads still running
// when the process ends are abandoned with it.
class Runtime {
 public:
  // Starts `entry(argument)` on a new thread, or throws what starting it threw (std::system_error).
  using ThreadStart = void (*)(void (*entry)(void*), void* argument);
  static void start_thread(void (*entry)(void*), void* argument);

  explicit Runtime(ThreadStart start = start_thread) : start_(start) {}
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Waits until every job has ended and everything it held is gone. The program never gets here: it ends with
  // the window and abandons what still runs; tests do, and must not leave a job behind a destroyed runtime.
  ~Runtime();

  // Runs the job on a thread of its own; it is destroyed on that thread once it has run. Never throws: a job
  // whose thread cannot be started runs at once with why, and is destroyed here.
  void start(std::unique_ptr<Job> job) noexcept;

 private:
  static void run_on_own_thread(void* job);
  void job_ended() noexcept;

  ThreadStart start_;
  std::mutex mutex_;
  std::condition_variable ended_;
  unsigned running_jobs_ = 0;
};

}  // namespace quorvane::commands
