#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::url {

// ftp, file, http, https, ws and wss.
bool is_special_scheme(std::string_view scheme);

// Absent for file and for every non-special scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace quorvane::url
