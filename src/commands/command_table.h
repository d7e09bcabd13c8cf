#pragma once

#include <span>
#include <string_view>

#include "commands/app.h"
#include "commands/call.h"

namespace quorvane::commands {

// A command either answers at once on the main thread, or runs as a task of the runtime.
enum class Dispatch { at_once, task };

struct CommandEntry {
  std::string_view name;
  Dispatch dispatch;
  // Takes the call and answers it exactly once.
  void (*run)(App& app, Call call);
};

// The page's commands. A command whose code has not been written is absent: the page then hears
// "Command {} not found" rather than a stand-in answer.
std::span<const CommandEntry> command_table();

}  // namespace quorvane::commands
