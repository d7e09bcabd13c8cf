// The main queue: work and events from any thread run on the loop's thread in the order they were posted; events
// that follow one another leave in batches; each turn is short enough that GTK's redraw runs between two, and a
// redraw always due does not stop the queue; nothing runs while the queue is held, even when a nested loop turns
// (as the folder dialog's does), nor once it is closed.

#include <gtest/gtest.h>

#include <glib.h>

#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/main_queue.h"

namespace quorvane::shell {
namespace {

// GTK's redraw runs at this priority, below input and the web process's messages.
constexpr int REDRAW_PRIORITY = G_PRIORITY_HIGH_IDLE + 20;

// Turns the default main context until nothing is pending.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// A queue whose batches land in `batches`, in the order delivered.
struct RecordedQueue {
  std::vector<std::vector<PageEvent>> batches;
  MainQueue queue{[this](std::vector<PageEvent> batch) { batches.push_back(std::move(batch)); }};
};

PageEvent numbered(int value) { return {"launcher-progress", std::to_string(value)}; }

TEST(MainQueueTest, RunsWorkAndEventsOfEveryThreadInPostedOrderOnTheLoopsThread) {
  std::vector<int> order;
  std::vector<std::thread::id> runners;
  std::vector<std::size_t> batch_sizes;
  MainQueue queue([&](std::vector<PageEvent> batch) {
    batch_sizes.push_back(batch.size());
    for (const auto& event : batch) order.push_back(std::stoi(event.payload_json));
    runners.push_back(std::this_thread::get_id());
  });
  // Each thread posts runs of events between pieces of work, as a job's progress between replies.
  constexpr int PER_THREAD = 3000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < PER_THREAD; ++i) {
        const int value = t * PER_THREAD + i;
        if (i % 500 == 499) {
          queue.post([&, value] {
            order.push_back(value);
            runners.push_back(std::this_thread::get_id());
          });
        } else {
          queue.post(numbered(value));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  run_pending();

  ASSERT_EQ(order.size(), 4u * PER_THREAD);
  std::vector<int> last(4, -1);
  for (int value : order) {
    int thread = value / PER_THREAD;
    EXPECT_GT(value, last[thread]) << "work of one thread ran out of order";
    last[thread] = value;
  }
  for (auto runner : runners) EXPECT_EQ(runner, std::this_thread::get_id());
  for (auto size : batch_sizes) EXPECT_LE(size, MainQueue::EVENTS_PER_BATCH);
  EXPECT_LT(batch_sizes.size(), order.size() / 10) << "events left one by one";
}

TEST(MainQueueTest, EachTurnIsShortSoThatRedrawRunsBetweenTwo) {
  struct Case {
    const char* what;
    bool events;
    // What one turn runs at most.
    std::size_t per_turn;
  };
  const Case cases[] = {
      {"a flood of events", true, MainQueue::EVENTS_PER_BATCH},
      {"a flood of replies", false, MainQueue::WORK_PER_TURN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct Progress {
      std::size_t ran = 0;
      std::size_t at_redraw = 0;
      bool redraw_due = false;
      void add(std::size_t count) {
        if (!redraw_due) {
          redraw_due = true;
          g_idle_add_full(
              REDRAW_PRIORITY,
              [](void* self) {
                auto& progress = *static_cast<Progress*>(self);
                progress.at_redraw = progress.ran;
                return G_SOURCE_REMOVE;
              },
              this, nullptr);
        }
        ran += count;
      }
    } progress;
    MainQueue queue([&](std::vector<PageEvent> batch) { progress.add(batch.size()); });
    const std::size_t posted = 5 * c.per_turn + 1;
    for (std::size_t i = 0; i < posted; ++i) {
      if (c.events) {
        queue.post(numbered(static_cast<int>(i)));
      } else {
        queue.post([&] { progress.add(1); });
      }
    }
    run_pending();
    EXPECT_EQ(progress.ran, posted);
    // The redraw shares the next turn of the loop with the queue's next turn, whichever runs first.
    EXPECT_GE(progress.at_redraw, c.per_turn);
    EXPECT_LE(progress.at_redraw, 2 * c.per_turn);
  }
}

TEST(MainQueueTest, WhatIsPostedAfterATurnEmptiedTheQueueRunsToo) {
  // A turn ends in one of two ways: out of work, or after a batch of events.
  const std::pair<const char*, bool> cases[] = {{"after work", false}, {"after a batch of events", true}};
  for (const auto& [what, events] : cases) {
    SCOPED_TRACE(what);
    RecordedQueue recorded;
    if (events) {
      recorded.queue.post(numbered(1));
    } else {
      recorded.queue.post([] {});
    }
    run_pending();
    bool ran = false;
    recorded.queue.post([&] { ran = true; });
    recorded.queue.post(numbered(2));
    run_pending();
    EXPECT_TRUE(ran);
    EXPECT_EQ(recorded.batches.size(), events ? 2u : 1u);
  }
}

TEST(MainQueueTest, AWindowThatPaintsWithoutPauseDoesNotStarveThePage) {
  RecordedQueue recorded;
  const guint painting = g_idle_add_full(
      REDRAW_PRIORITY, [](void*) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  bool replied = false;
  recorded.queue.post(numbered(1));
  recorded.queue.post([&] { replied = true; });
  for (int turn = 0; turn < 10 && !replied; ++turn) g_main_context_iteration(nullptr, FALSE);
  g_source_remove(painting);
  EXPECT_EQ(recorded.batches.size(), 1u);
  EXPECT_TRUE(replied);
}

TEST(MainQueueTest, ABatchThePageIsTakingHoldsEverythingAfterIt) {
  std::vector<std::string> log;
  MainQueue* held = nullptr;
  MainQueue queue([&](std::vector<PageEvent> batch) {
    // As the page bridge does until the page has run the batch.
    held->hold();
    log.push_back("batch of " + std::to_string(batch.size()));
  });
  held = &queue;
  queue.post(numbered(1));
  queue.post(numbered(2));
  queue.post([&] { log.push_back("reply"); });
  queue.post(numbered(3));
  run_pending();
  EXPECT_EQ(log, (std::vector<std::string>{"batch of 2"}));

  queue.release();
  run_pending();
  EXPECT_EQ(log, (std::vector<std::string>{"batch of 2", "reply", "batch of 1"}));
  queue.release();
}

TEST(MainQueueTest, NothingRunsOnceClosedNotEvenWhatComesLater) {
  RecordedQueue recorded;
  bool ran = false;
  recorded.queue.post([&] { ran = true; });
  recorded.queue.post(numbered(1));
  recorded.queue.close();
  recorded.queue.post([&] { ran = true; });
  recorded.queue.post(numbered(2));
  recorded.queue.hold();
  recorded.queue.release();
  run_pending();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(recorded.batches.empty());
}

TEST(MainQueueTest, HeldWorkWaitsThroughANestedLoopAndRunsAfterInOrder) {
  RecordedQueue recorded;
  MainQueue& queue = recorded.queue;
  std::vector<std::string> log;
  queue.post([&] {
    // As the folder dialog does: hold, turn a nested loop while other work arrives, release.
    queue.hold();
    std::thread([&] {
      queue.post([&] { log.push_back("reply"); });
      queue.post(PageEvent{"event", "null"});
      queue.post([&] { log.push_back("after the event"); });
    }).join();
    int idle = 0;
    g_timeout_add(1, [](void* count) { return ++*static_cast<int*>(count) < 5 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
                  &idle);
    while (idle < 5) g_main_context_iteration(nullptr, TRUE);
    log.push_back("dialog closed");
    EXPECT_TRUE(recorded.batches.empty());
    queue.release();
    log.push_back("answer");
  });
  queue.post([&] { log.push_back("next call"); });
  run_pending();

  EXPECT_EQ(log, (std::vector<std::string>{"dialog closed", "answer", "next call", "reply", "after the event"}));
  ASSERT_EQ(recorded.batches.size(), 1u);
}

}  // namespace
}  // namespace quorvane::shell
