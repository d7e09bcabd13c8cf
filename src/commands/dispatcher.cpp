/*
 * Looks the call's name up in the command table and runs the entry's function either at once on
 * the calling thread or in a task spawned on the runtime, which then owns the moved call.
 */
#include "commands/dispatcher.h"

#include <algorithm>

#include "commands/command_table.h"

namespace quorvane::commands {

bool command_handler(App& app, Call& call) {
  const auto table = command_table();
  const auto entry =
      std::ranges::find_if(table, [&](const CommandEntry& candidate) { return candidate.name == call.name; });
  if (entry == table.end()) return false;

  if (entry->dispatch == Dispatch::at_once) {
    entry->run(app, std::move(call));
  } else {
    app.runtime.spawn_task([&app, run = entry->run, call = std::move(call)]() mutable { run(app, std::move(call)); });
  }
  return true;
}

}  // namespace quorvane::commands
