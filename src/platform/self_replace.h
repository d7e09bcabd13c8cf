#pragma once

// How the Linux launcher puts a new version of itself in place and becomes it.

#include <cstddef>
#include <span>
#include <string>

#include "platform/files.h"

namespace quorvane::platform {

// The path of the running program's own file. When that path has been removed or renamed over since the program
// started, it is still the path it had, which now names nothing or another file: the system's " (deleted)" mark
// is left out, unless the file is really named so.
OsResult<std::string> running_program_path();

// Whether the path names the running program's own file now, rather than nothing or another file put in its
// place since the program started.
OsResult<bool> is_running_program(const std::string& path);

// Puts `program` in place of the file at `path` so that whoever opens the path, at any moment and after any
// crash, finds either the old program or the new one whole: a new file beside it, named
// ".<name>.new-<process id>", written, made a program (0755) and flushed, is renamed over the path, then the
// folder is flushed. When this fails the old file is left as it was, and no file of this call's stays.
// First removes what earlier replacements of the same path left when they were interrupted: regular files of that
// name pattern whose process has ended or that bear this process's own id, never while another replacement in
// the folder is under way. Nothing else is removed. Whatever still stands at this call's temporary name then (a
// link, a folder, a file left because another replacement was under way or that could not be removed) makes the
// call fail with EEXIST, neither written through nor removed.
OsResult<void> replace_program_file(const std::string& path, std::span<const std::byte> program);

// Runs the program file at `path` in this process, with the arguments the process was started with, so that it
// keeps its id. Descriptors the process holds are not handed over. Returns only when that failed.
OsError restart_program(const std::string& path);

}  // namespace quorvane::platform
