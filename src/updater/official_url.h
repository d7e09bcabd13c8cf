#pragma once

#include <string_view>

#include "platform/result.h"
#include "url/url.h"

namespace quorvane::updater {

// True for a plain https address on the built-in content server host: no user name, password, port, query or
// fragment. The path is not looked at. Expects the parser's canonical form (scheme and host lower-cased, a
// default port dropped).
bool is_official_address(const url::Url& address);

// Passes only an official address (see is_official_address). With trailing_slash, the path and the text itself
// must end in '/', because an object's address is this text with the object's name appended.
Status check_official_url(std::string_view address, bool trailing_slash);

}  // namespace quorvane::updater
