#pragma once

#include <string>
#include <string_view>

namespace quorvane::shell {

// The shell's own operations that the page can name. The page may listen to events, end a listener and open
// a link of the product's web site; the shell knows a few more (emitting, the folder dialog, the self-updater,
// the rest of the link opener) that the page reaches only through the commands, if at all.
enum class ShellOperation { listen, unlisten, open_link, not_allowed, unknown };

ShellOperation find_shell_operation(std::string_view name);

// The refusals, as JSON strings: "Command {} not allowed by ACL" for a known operation the page may not use.
std::string not_allowed_refusal(std::string_view name);

}  // namespace quorvane::shell
