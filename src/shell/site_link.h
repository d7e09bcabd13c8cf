#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

// What the system browser is given for an address the page asks to open: the parsed address written back
// (never the page's own text), when it lies below the product's web site with the site's scheme, host and port
// and no user name or password; nothing for any other address.
std::optional<std::string> site_link_to_open(std::string_view address);

}  // namespace quorvane::shell
