#pragma once

// How the Linux launcher puts a new version of itself in place and becomes it.

#include <cstddef>
#include <span>
#include <string>

#include "platform/files.h"

namespace quorvane::platform {

// The running program's own file, as the system names it. When that name has been removed or renamed over
// since the program started, the system adds " (deleted)" to it.
OsResult<std::string> running_program_path();

// Whether the path names the running program's own file now, rather than nothing or another file put in its
// place since the program started.
OsResult<bool> is_running_program(const std::string& path);

// Puts `program` in place of the file at `path` so that whoever opens the path, at any moment and after any
// crash, finds either the old program or the new one whole: a new file beside it, named
// ".<name>.new-<process id>", written, made a program (0755) and flushed, is renamed over the path, then the
// folder is flushed. When this fails the old file is left as it was, and no file of this call's stays.
// First removes what earlier replacements of the same path left when they were interrupted: regular files of that
// name pattern whose process has ended, never while another replacement in the folder is under way. Nothing else
// is removed, and nothing that stands at this call's own temporary name is written through or removed (EEXIST).
OsResult<void> replace_program_file(const std::string& path, std::span<const std::byte> program);

// Runs the program file at `path` in this process, with the arguments the process was started with, so that it
// keeps its id. Descriptors the process holds are not handed over. Returns only when that failed.
OsError restart_program(const std::string& path);

}  // namespace quorvane::platform
