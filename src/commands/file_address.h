#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::commands {

// The folder dialog's answers as the text the page keeps. Failure: "Le dossier choisi n’est pas un chemin
// local.".

// A local path of the system as text: bytes that are not UTF-8 become U+FFFD.
std::string local_path_text(std::string_view path_bytes);

// A file address to a Windows path: a drive ("C:" or "C%3A") when there is no host or the host is
// "localhost", otherwise \\host for a file address; segments percent-decoded, joined with backslashes.
Result<std::string> windows_path_from_file_address(std::string_view address);

// The POSIX counterpart: no host or "localhost"; "/" and the percent-decoded segments joined with "/".
Result<std::string> posix_path_from_file_address(std::string_view address);

}  // namespace quorvane::commands
