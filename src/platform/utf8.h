#pragma once

#include <string>
#include <string_view>

namespace quorvane::platform {

// Text that is valid UTF-8: `text` itself when it already is, otherwise a copy in `storage` where each maximal
// ill-formed subsequence became U+FFFD. Paths and error texts come from the operating system as bytes, and
// whatever the launcher shows or writes must stay valid text for every reader.
std::string_view valid_utf8(std::string_view text, std::string& storage);

}  // namespace quorvane::platform
