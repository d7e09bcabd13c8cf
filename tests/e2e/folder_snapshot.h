#pragma once

// Every regular file below a folder with its bytes, so that two moments of a client folder can be compared
// byte for byte.

#include <map>
#include <string>

namespace quorvane::testing {

// Relative path ('/' between components) -> content. Anything that is not a regular file or a folder (a link,
// a socket) is recorded with a content that no regular file of the tests has, so that it never compares equal.
using FolderSnapshot = std::map<std::string, std::string>;

FolderSnapshot snapshot_folder(const std::string& root);

}  // namespace quorvane::testing
