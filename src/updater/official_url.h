#pragma once

#include <string_view>

#include "platform/result.h"

namespace quorvane::updater {

// Passes only a plain https address on the built-in content server host: no user name, password, port,
// query or fragment. With trailing_slash, the path and the text itself must end in '/', because an object's
// address is this text with the object's name appended.
Status check_official_url(std::string_view address, bool trailing_slash);

}  // namespace quorvane::updater
