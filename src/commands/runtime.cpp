#include "commands/runtime.h"

#include <thread>

namespace quorvane::commands {

void Runtime::start_thread(void (*entry)(void*), void* argument) { std::thread(entry, argument).detach(); }

Runtime::~Runtime() {
  std::unique_lock lock(mutex_);
  ended_.wait(lock, [this] { return running_jobs_ == 0; });
}

void Runtime::start(std::unique_ptr<Job> job) noexcept {
  {
    std::lock_guard lock(mutex_);
    ++running_jobs_;
  }
  job->runtime_ = this;
  try {
    // The new thread receives the job's address alone: should starting fail, the job is still ours.
    start_(&Runtime::run_on_own_thread, job.get());
    job.release();
    return;
  } catch (...) {
    job->run(std::current_exception());
  }
  job.reset();
  job_ended();
}

void Runtime::run_on_own_thread(void* started) {
  std::unique_ptr<Job> job(static_cast<Job*>(started));
  Runtime& runtime = *job->runtime_;
  job->run(nullptr);
  // Everything the job holds goes before the count drops, after which the runtime may be destroyed at any moment.
  job.reset();
  runtime.job_ended();
}

void Runtime::job_ended() noexcept {
  // Notified under the lock: once the count reaches zero the runtime may be destroyed at any moment.
  std::lock_guard lock(mutex_);
  --running_jobs_;
  ended_.notify_all();
}

}  // namespace quorvane::commands
