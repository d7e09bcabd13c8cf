#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace quorvane::shell {

// An event on its way to the page: its name and its payload as JSON text.
struct PageEvent {
  std::string name;
  std::string payload_json;
};

// The one road to the main thread. Every reply, event and page call goes through it, so the page receives them
// in the order they were produced, whichever thread produced them.
//
// The queue takes its turns after input and the web process's messages, beside GTK's redraw, and each turn is
// short: events that follow one another leave together, up to EVENTS_PER_BATCH, as one batch that ends the turn,
// and at most WORK_PER_TURN other pieces of work run in one turn. A flood of events (a scan reports every file)
// thus costs the page one script evaluation per batch and never keeps the window from painting or answering input.
//
// While held, nothing is run: the work waits, in order, until every hold is released (the folder dialog holds
// the queue while its own nested loop turns; the page bridge holds it while the page takes a batch). Once closed
// (the page is gone), nothing runs again.
class MainQueue {
 public:
  using Work = std::move_only_function<void()>;
  // Main thread: hands a batch of events to the page.
  using EventSink = std::move_only_function<void(std::vector<PageEvent>)>;

  static constexpr std::size_t EVENTS_PER_BATCH = 1000;
  static constexpr std::size_t WORK_PER_TURN = 32;

  explicit MainQueue(EventSink deliver);
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Any thread.
  void post(Work work);
  void post(PageEvent event);

  // Main thread only.
  void hold();
  void release();
  void close();

 private:
  using Item = std::variant<Work, PageEvent>;

  static int take_turn(void* self);
  void push(Item item);
  bool runnable_locked() const;
  void schedule_locked();
  // The events at the front, up to the bound.
  std::vector<PageEvent> take_batch_locked();

  EventSink deliver_;
  std::mutex mutex_;
  std::deque<Item> items_;
  unsigned holds_ = 0;
  bool closed_ = false;
  // A turn is due or running.
  bool scheduled_ = false;
};

}  // namespace quorvane::shell
