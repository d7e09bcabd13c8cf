#pragma once

// Every access of the engine to the client folder goes through here, and so does its rule on links: a link
// is never followed and never written through.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/letter_case.h"
#include "platform/result.h"

namespace quorvane::updater {

// A path of the platform.
using LocalPath = std::string;

// The client folder of one engine operation, read as the game reads it: the text the page sent with "." and
// ".." removed before any lookup, as Windows removes them, and every name inside it found in any letter case
// (platform/letter_case.h). It keeps the folder listings its lookups make, so the engine's entry points (status,
// synchronisation, graphics runtime selection, pre-launch check) each build their own from the text, and a
// listing lives no longer than the operation it was made for. One thread at a time.
class ClientDir {
 public:
  // Implicit: every caller names the client folder by its text.
  ClientDir(const LocalPath& text);
  ClientDir(const char* text);

  const LocalPath& path() const { return path_; }
  // The entry standing for name in folder, a folder of the client (the client folder itself included).
  platform::CaseInsensitiveLookup::Entry find(const LocalPath& folder, std::string_view name) const;

 private:
  LocalPath path_;
  mutable platform::CaseInsensitiveLookup names_;
};

// The client folder must exist and be a real folder, not a link.
Status check_client_dir(const ClientDir& client_dir);

// The local path of a manifest path, each part in the spelling that stands in the folder, refusing links and
// non-folders on the way and a folder or link at the end. With create_missing, folders on the way that do not
// exist are created one by one.
Result<LocalPath> resolve_client_path(const ClientDir& client_dir, std::string_view manifest_path, bool create_missing);

// The size of a plain file, or nullopt when nothing is there.
Result<std::optional<std::uint64_t>> inspect_local_file(const LocalPath& path);
// The same for an entry already found, without reading its metadata again.
Result<std::optional<std::uint64_t>> inspect_local_file(const platform::CaseInsensitiveLookup::Entry& entry);

// Replaces target whole with bytes, through target + ".velk.part" flushed to disk.
Status write_atomic(const LocalPath& target, std::string_view bytes);

// Moves source into target's place, replacing it, with write-through.
Status replace_file(const LocalPath& source, const LocalPath& target);

// The path with suffix appended to its last component ("state.json" -> "state.json.velk.part").
LocalPath path_with_suffix(const LocalPath& path, std::string_view suffix);

}  // namespace quorvane::updater
