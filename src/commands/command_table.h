#pragma once

#include <span>

#include "commands/command.h"

namespace quorvane::commands {

// The page's commands, each declared once. A command whose code has not been written is absent: the page then
// hears "Command {} not found" rather than a stand-in answer.
std::span<const Command> command_table();

}  // namespace quorvane::commands
