#pragma once

// How the Linux launcher puts a new version of itself in place and becomes it.

#include <cstddef>
#include <span>
#include <string>

#include "platform/files.h"

namespace quorvane::platform {

// The running program's own file, as the system names it.
OsResult<std::string> running_program_path();

// Puts `program` in place of the file at `path` so that whoever opens the path, at any moment and after any
// crash, finds either the old program or the new one whole: a new file beside it, written, made executable
// (0755) and flushed, is renamed over the path, then the folder is flushed. When this fails the old file is left
// as it was.
OsResult<void> replace_program_file(const std::string& path, std::span<const std::byte> program);

// Runs the program file at `path` in this process, with the arguments the process was started with, so that it
// keeps its id. Descriptors the process holds are not handed over. Returns only when that failed.
OsError restart_program(const std::string& path);

}  // namespace quorvane::platform
