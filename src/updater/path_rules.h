#pragma once

#include <string_view>

#include "platform/result.h"

namespace quorvane::updater {

// A client path passes when it stays inside the client folder and is a name that Windows stores exactly as
// written; otherwise the failure quotes the whole path.
Status check_client_path(std::string_view path);

// The realm address passes when it is a plain host name (letters, digits, '.' and '-').
Status check_realm_address(std::string_view address);

}  // namespace quorvane::updater
