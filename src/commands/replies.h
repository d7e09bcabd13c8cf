#pragma once

#include <string>

#include "updater/errors.h"

namespace quorvane::commands {

// The error record as the page receives it: members sorted by name (code, detail, message, retryable).
std::string write_command_error(const updater::CommandError& error);

// The refusal of a name that is no command, as a JSON string: "Command {} not found".
std::string command_not_found(std::string_view name);

}  // namespace quorvane::commands
