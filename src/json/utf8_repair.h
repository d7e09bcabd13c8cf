#pragma once

#include <string>
#include <string_view>

namespace quorvane::json {

// Text that is valid UTF-8: `text` itself when it already is, otherwise a copy in `storage` where each maximal
// ill-formed subsequence became U+FFFD. Records may carry bytes from the operating system (paths, error texts)
// and what the launcher writes must stay valid JSON text for every reader.
std::string_view valid_utf8(std::string_view text, std::string& storage);

}  // namespace quorvane::json
