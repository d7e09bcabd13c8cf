#pragma once

// Small ZIP archives made in memory with libzip, as installers are delivered.

#include <string>
#include <utility>
#include <vector>

namespace quorvane::testing {

// Entries in this order; a name ending in '/' is a folder.
std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace quorvane::testing
