#include "shell/main_queue.h"

#include <glib.h>

#include <utility>

namespace quorvane::shell {

namespace {

// GTK's redraw priority (GDK_PRIORITY_REDRAW): input and the web process's messages come first, and a turn shares
// each turn of the loop with painting. Any lower, and a window that paints without pause (an animation on a slow
// machine) would starve the page of its replies.
constexpr int TURN_PRIORITY = G_PRIORITY_HIGH_IDLE + 20;

}  // namespace

MainQueue::MainQueue(EventSink deliver) : deliver_(std::move(deliver)) {}

void MainQueue::post(Work work) { push(std::move(work)); }

void MainQueue::post(PageEvent event) { push(std::move(event)); }

void MainQueue::push(Item item) {
  std::lock_guard lock(mutex_);
  items_.push_back(std::move(item));
  schedule_locked();
}

void MainQueue::hold() {
  std::lock_guard lock(mutex_);
  ++holds_;
}

void MainQueue::release() {
  std::lock_guard lock(mutex_);
  g_return_if_fail(holds_ > 0);
  --holds_;
  schedule_locked();
}

void MainQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool MainQueue::runnable_locked() const { return holds_ == 0 && !closed_ && !items_.empty(); }

void MainQueue::schedule_locked() {
  if (scheduled_ || !runnable_locked()) return;
  scheduled_ = true;
  g_idle_add_full(TURN_PRIORITY, &MainQueue::take_turn, this, nullptr);
}

int MainQueue::take_turn(void* self) {
  auto& queue = *static_cast<MainQueue*>(self);
  for (std::size_t ran = 0; ran < WORK_PER_TURN; ++ran) {
    std::unique_lock lock(queue.mutex_);
    if (!queue.runnable_locked()) {
      queue.scheduled_ = false;
      return G_SOURCE_REMOVE;
    }
    if (std::holds_alternative<PageEvent>(queue.items_.front())) {
      std::vector<PageEvent> batch = queue.take_batch_locked();
      lock.unlock();
      queue.deliver_(std::move(batch));
      break;
    }
    Work work = std::get<Work>(std::move(queue.items_.front()));
    queue.items_.pop_front();
    lock.unlock();
    // A piece of work may hold the queue and run a nested loop (the folder dialog); this turn lasts meanwhile, so
    // no other turn starts inside that loop.
    work();
  }
  std::lock_guard lock(queue.mutex_);
  queue.scheduled_ = queue.runnable_locked();
  return queue.scheduled_ ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

std::vector<PageEvent> MainQueue::take_batch_locked() {
  std::vector<PageEvent> batch;
  while (batch.size() < EVENTS_PER_BATCH && !items_.empty()) {
    auto* event = std::get_if<PageEvent>(&items_.front());
    if (!event) break;
    batch.push_back(std::move(*event));
    items_.pop_front();
  }
  return batch;
}

}  // namespace quorvane::shell
