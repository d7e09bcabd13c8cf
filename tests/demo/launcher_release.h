#pragma once

// The launcher's release as the demo and test content servers publish it: its description at the one address the
// program asks, naming an installer beside it.

#include <string>
#include <string_view>

namespace quorvane::demo {

inline constexpr std::string_view releases_path = "/launcher/releases/stable.json";

// Where the installer of `version` is published.
std::string installer_path(std::string_view version);

// Offers `version` to the Linux launcher, with the base64 text of the installer's minisign signature file.
std::string release_description(std::string_view version, std::string_view signature);

// Offers the running launcher's own version: nothing newer.
std::string current_release_description();

}  // namespace quorvane::demo
