#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace quorvane::shell {

// The one road to the main thread. Every reply, event and page call goes through it, so the page receives them
// in the order they were produced, whichever thread produced them. While held (the folder dialog is open and
// runs its own nested loop), nothing is run: the work waits, in order, until release.
class MainQueue {
 public:
  using Work = std::move_only_function<void()>;

  // Any thread.
  void post(Work work);

  // Main thread only.
  void hold();
  void release();

 private:
  static int drain(void* self);
  void schedule_locked();

  std::mutex mutex_;
  std::deque<Work> work_;
  bool held_ = false;
  bool scheduled_ = false;
};

}  // namespace quorvane::shell
