#pragma once

#include <string_view>

#include "platform/result.h"

namespace quorvane::selfupdate {

// Whether the text is an RFC 3339 date and time: YYYY-MM-DD, "T", hh:mm:ss with an optional fraction, then "Z"
// or an offset ±hh:mm ("t" and "z" accepted as well). The failure names the first part that is wrong.
Status check_rfc3339_date_time(std::string_view text);

}  // namespace quorvane::selfupdate
