#pragma once

#include <string_view>

namespace quorvane::shell {

// The page lives under the shell's own scheme, registered as secure so that the policy's 'self' covers its files.
inline constexpr std::string_view PAGE_SCHEME = "quorvane";
inline constexpr std::string_view PAGE_HOST = "launcher";
inline constexpr std::string_view PAGE_URI = "quorvane://launcher/index.html";
// Where the user script that carries the bridge may run.
inline constexpr std::string_view PAGE_URI_PATTERN = "quorvane://launcher/*";

// True for an address of the embedded page's own origin; the web view is never let anywhere else.
bool is_page_address(std::string_view address);

}  // namespace quorvane::shell
