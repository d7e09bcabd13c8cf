#pragma once

#include <string>

#include "platform/result.h"

namespace quorvane::shell {

// Opens an address that the access rules let through in the system's browser (the default handler of its
// scheme); the page stays where it is. Failure: the system's reason.
Status open_in_browser(const std::string& address);

}  // namespace quorvane::shell
