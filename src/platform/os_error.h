#pragma once

#include <string>

namespace quorvane::platform {

// The Windows error code that names the same condition as a POSIX errno, so that a full disk, a busy file
// or a refused access reads the same on every platform. Unlisted conditions give 31 (a general failure).
int windows_error_code(int posix_errno);

// The wording of an operating-system failure inside a failure text: the system's message in the user's
// language, then " (os error W)" with W = windows_error_code(posix_errno). Thread-safe.
std::string os_error_text(int posix_errno);

}  // namespace quorvane::platform
