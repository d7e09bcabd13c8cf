#pragma once

// Every access of the engine to the client folder goes through here, and so does its rule on links: a link
// is never followed and never written through.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::updater {

// A path of the platform. The client folder is the text the page sent, used unchanged.
using LocalPath = std::string;

// The client folder must exist and be a real folder, not a link.
Status check_client_dir(const LocalPath& client_dir);

// The local path of a manifest path, refusing links and non-folders on the way and a folder or link at the
// end. With create_missing, folders on the way that do not exist are created one by one.
Result<LocalPath> resolve_client_path(const LocalPath& client_dir, std::string_view manifest_path,
                                      bool create_missing);

// The size of a plain file, or nullopt when nothing is there.
Result<std::optional<std::uint64_t>> inspect_local_file(const LocalPath& path);

// Replaces target whole with bytes, through target + ".velk.part" flushed to disk.
Status write_atomic(const LocalPath& target, std::string_view bytes);

// Moves source into target's place, replacing it, with write-through.
Status replace_file(const LocalPath& source, const LocalPath& target);

// The path with suffix appended to its last component ("state.json" -> "state.json.velk.part").
LocalPath path_with_suffix(const LocalPath& path, std::string_view suffix);

}  // namespace quorvane::updater
