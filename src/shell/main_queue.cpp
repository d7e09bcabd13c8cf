#include "shell/main_queue.h"

#include <glib.h>

#include <utility>

namespace quorvane::shell {

void MainQueue::post(Work work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
  schedule_locked();
}

void MainQueue::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void MainQueue::release() {
  std::lock_guard lock(mutex_);
  held_ = false;
  schedule_locked();
}

void MainQueue::schedule_locked() {
  if (held_ || scheduled_ || work_.empty()) return;
  scheduled_ = true;
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainQueue::drain, this, nullptr);
}

int MainQueue::drain(void* self) {
  auto& queue = *static_cast<MainQueue*>(self);
  for (;;) {
    Work work;
    {
      std::lock_guard lock(queue.mutex_);
      if (queue.held_ || queue.work_.empty()) {
        queue.scheduled_ = false;
        return G_SOURCE_REMOVE;
      }
      work = std::move(queue.work_.front());
      queue.work_.pop_front();
    }
    // A piece of work may hold the queue and run a nested loop (the folder dialog); `scheduled_` stays set
    // meanwhile, so no second drain starts inside that loop.
    work();
  }
}

}  // namespace quorvane::shell
