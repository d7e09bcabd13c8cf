#pragma once

#include <string_view>

namespace quorvane::http {

// The PEM bundle of root certification authorities compiled into the program; the only ones it trusts.
std::string_view built_in_root_certificates();

}  // namespace quorvane::http
