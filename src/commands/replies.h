#pragma once

#include <string>
#include <string_view>

#include "updater/errors.h"

namespace quorvane::commands {

// The error record as the page receives it: members sorted by name (code, detail, message, retryable), so
// the order differs from the record's own.
std::string write_command_error(const updater::CommandError& error);

// A text as one JSON string: the form of a chosen folder and of the shell's and the dispatcher's plain-text
// refusals.
std::string write_json_string(std::string_view text);

// The refusal of a name that is no command: "Command {} not found", as a JSON string.
std::string command_not_found(std::string_view name);

}  // namespace quorvane::commands
