#pragma once

#include <string>
#include <string_view>

namespace quorvane::http {

// The standard reason phrase of a status code (IANA HTTP status code registry), or "<unknown status code>".
std::string_view reason_phrase(int status);

// The code and its phrase as failure texts show them, for instance "404 Not Found".
std::string status_with_reason(int status);

}  // namespace quorvane::http
