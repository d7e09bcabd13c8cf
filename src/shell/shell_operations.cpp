/*
 * Maps the operation names the page sends to a ShellOperation by a linear search over a fixed
 * table. It also builds the JSON string refusal for those the table marks not_allowed. Names
 * absent from the table come back as unknown.
 */
#include "shell/shell_operations.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "commands/replies.h"

namespace quorvane::shell {

namespace {

// Names match exactly and case-sensitively. An operation listed as not_allowed is told apart from
// a name absent here, which yields unknown.
constexpr std::array<std::pair<std::string_view, ShellOperation>, 12> OPERATIONS{{
    {"shell:event.listen", ShellOperation::listen},
    {"shell:event.unlisten", ShellOperation::unlisten},
    {"shell:opener.open_url", ShellOperation::open_link},
    {"shell:event.emit", ShellOperation::not_allowed},
    {"shell:event.emit_to", ShellOperation::not_allowed},
    {"shell:opener.open_path", ShellOperation::not_allowed},
    {"shell:opener.reveal_item_in_dir", ShellOperation::not_allowed},
    {"shell:dialog.open", ShellOperation::not_allowed},
    {"shell:dialog.save", ShellOperation::not_allowed},
    {"shell:dialog.message", ShellOperation::not_allowed},
    {"shell:updater.check", ShellOperation::not_allowed},
    {"shell:updater.download_and_install", ShellOperation::not_allowed},
}};

}  // namespace

ShellOperation find_shell_operation(std::string_view name) {
  for (const auto& [known, operation] : OPERATIONS) {
    if (known == name) return operation;
  }
  return ShellOperation::unknown;
}

std::string not_allowed_refusal(std::string_view name) {
  // For "shell:dialog.open" this gives the JSON string "Command shell:dialog.open not allowed by
  // ACL", quotes included.
  return commands::write_json_string(fmt::format("Command {} not allowed by ACL", name));
}

}  // namespace quorvane::shell
