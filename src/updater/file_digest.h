#pragma once

// The engine's one way of testing a local file against a manifest digest: the scan, the object download and
// the graphics runtime selection all read, check and word their failures the same way.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/manifest.h"

namespace quorvane::updater {

// Receives the bytes hashed so far after each read that returned data (so at most once per 8 MiB). It cannot
// stop the reading; an empty function means nobody is watching.
using HashObserver = std::function<void(std::uint64_t bytes_hashed)>;

// The lower-case hexadecimal SHA-256 of the file's bytes, refused when the file changed while it was read.
Result<std::string> hash_file(const LocalPath& path, const HashObserver& observer = {});

// hash_file without an observer, for a finished partial download.
Result<std::string> verify_partial(const LocalPath& path);

// True when a plain file at path has the entry's size and digest. Absent or of another size: false without
// opening it.
Result<bool> file_matches(const LocalPath& path, const FileEntry& entry);

}  // namespace quorvane::updater
