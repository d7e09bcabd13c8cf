#pragma once

// Runs the synchronisation child (sync_child) and kills it with SIGKILL at a chosen moment: a delay after it has
// emitted a number of events (or after its start). The child is started with posix_spawn, so the test
// process, whose content server threads hold locks, is never forked.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::testing {

struct KillPlan {
  // Kill once this many events have been read from the child (0: from its start) and the delay has passed.
  std::uint64_t after_events = 0;
  std::chrono::microseconds delay{};
};

struct ChildEnd {
  bool killed = false;  // ended by our SIGKILL, rather than on its own
  int exit_code = -1;   // when it ended on its own
  std::uint64_t events = 0;       // event lines read before the end
  std::uint64_t scan_events = 0;  // those of them that belong to the scan
  std::string last_event;         // payload of the last event read
  std::chrono::microseconds last_event_time{};  // since the start
  std::chrono::microseconds duration{};
};

// argv[0] is the program's path. The child's standard error goes to ours, so its failure text shows.
ChildEnd run_child(const std::vector<std::string>& argv, std::optional<KillPlan> plan = std::nullopt);

}  // namespace quorvane::testing
