// The main queue: work from any thread runs on the loop's thread in the order it was posted, and nothing runs
// while the queue is held, even when a nested loop turns (as the folder dialog's does).

#include <gtest/gtest.h>

#include <glib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/main_queue.h"

namespace quorvane::shell {
namespace {

// Turns the default main context until nothing is pending.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainQueueTest, RunsWorkOfEveryThreadInPostedOrderOnTheLoopsThread) {
  MainQueue queue;
  std::vector<int> order;
  std::vector<std::thread::id> runners;
  constexpr int PER_THREAD = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < PER_THREAD; ++i) {
        queue.post([&, value = t * PER_THREAD + i] {
          order.push_back(value);
          runners.push_back(std::this_thread::get_id());
        });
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
}

TEST(MainQueueTest, HeldWorkWaitsThroughANestedLoopAndRunsAfterInOrder) {
  MainQueue queue;
  std::vector<std::string> log;
  queue.post([&] {
    // As the folder dialog does: hold, turn a nested loop while other work arrives, release.
    queue.hold();
    std::thread([&] {
      queue.post([&] { log.push_back("reply"); });
      queue.post([&] { log.push_back("event"); });
    }).join();
    int idle = 0;
    g_timeout_add(1, [](void* count) { return ++*static_cast<int*>(count) < 5 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE; },
                  &idle);
    while (idle < 5) g_main_context_iteration(nullptr, TRUE);
    log.push_back("dialog closed");
    queue.release();
    log.push_back("answer");
  });
  queue.post([&] { log.push_back("next call"); });
  run_pending();

  EXPECT_EQ(log, (std::vector<std::string>{"dialog closed", "answer", "next call", "reply", "event"}));
}

}  // namespace
}  // namespace quorvane::shell
