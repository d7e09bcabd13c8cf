#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "selfupdate/semantic_version.h"
#include "selfupdate/updater_failure.h"

namespace quorvane::selfupdate {

// Where one platform's installer is and how it is signed.
struct ReleasePlatform {
  std::string url;        // absolute, as the URL parser writes it
  std::string signature;  // base64 of a minisign signature file
};

using PlatformTable = std::map<std::string, ReleasePlatform, std::less<>>;

// The release description that the content server publishes for the newest launcher.
struct LauncherRelease {
  SemanticVersion version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // RFC 3339
  // Per platform key; or, when the description has no `platforms`, its top-level entry for every platform.
  std::variant<PlatformTable, ReleasePlatform> installers;
};

// Reads the description as its publishers write it: members it does not know are ignored, a member given twice
// is refused, `version` may be called `name` and carry leading "v"s, every entry of `platforms` must be sound
// whatever its key, `url` and `signature` at the top level count only without `platforms`.
// Failures: text that is not JSON, `http_client` (the body was not what a server should send); a description
// that does not read as one, `invalid_release`.
UpdaterResult<LauncherRelease> read_launcher_release(std::string_view json);

// The entry of the first key present, in the order given; failure `no_platform_entry`, "None of the fallback
// platforms `["a", "b"]` were found in the response `platforms` object".
UpdaterResult<ReleasePlatform> platform_entry(const LauncherRelease& release, std::span<const std::string_view> keys);

}  // namespace quorvane::selfupdate
