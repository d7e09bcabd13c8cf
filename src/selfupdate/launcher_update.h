#pragma once

#include <optional>
#include <string>

namespace quorvane::selfupdate {

// One offered launcher release, as the check finds it and as the installation takes it back.
struct LauncherUpdate {
  std::string current_version;
  std::string version;  // written back from the parsed version, without leading "v"s
  std::optional<std::string> notes;
  std::optional<std::string> date;  // the release's pub_date, RFC 3339
  std::string download_url;
  std::string signature;  // base64 of the installer's minisign signature file
};

}  // namespace quorvane::selfupdate
