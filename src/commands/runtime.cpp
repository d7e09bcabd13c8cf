#include "commands/runtime.h"

#include <exception>

#include <fmt/format.h>

namespace quorvane::commands {

Runtime::Runtime(unsigned workers) {
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

Runtime::~Runtime() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return running_jobs_ == 0; });
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void Runtime::spawn_task(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_one();
}

void Runtime::start_blocking(std::move_only_function<void()> body) {
  {
    std::lock_guard lock(mutex_);
    ++running_jobs_;
  }
  // A thread per job: a game job holds its thread for as long as the game runs, so a bounded pool could starve
  // the other commands.
  std::thread([this, body = std::move(body)]() mutable {
    body();
    // Notified under the lock: once the count reaches zero the runtime may be destroyed at any moment.
    std::lock_guard lock(mutex_);
    --running_jobs_;
    changed_.notify_all();
  }).detach();
}

void Runtime::work() {
  for (;;) {
    std::move_only_function<void()> task;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

std::string Runtime::describe_current_exception() {
  try {
    throw;
  } catch (const std::exception& escaped) {
    return fmt::format("la tâche s’est arrêtée sur une exception : {}", escaped.what());
  } catch (...) {
    return "la tâche s’est arrêtée sur une exception inconnue";
  }
}

}  // namespace quorvane::commands
