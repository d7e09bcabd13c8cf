#pragma once

#include <string>
#include <string_view>

namespace quorvane::shell {

// The text as a JSON string, which is also a JavaScript string literal: for plain-text refusals and for the
// values the shell writes into the page's scripts.
std::string json_string(std::string_view text);

}  // namespace quorvane::shell
