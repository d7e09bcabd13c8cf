/*
 * Parses the address and accepts it only with the page's scheme and host, no port, no credentials
 * and a hierarchical path.
 */
#include "shell/page_address.h"

#include "url/url.h"

namespace quorvane::shell {

bool is_page_address(std::string_view address) {
  auto parsed = url::parse(address);
  return parsed && parsed->scheme == PAGE_SCHEME && parsed->host == PAGE_HOST && !parsed->port &&
         parsed->username.empty() && parsed->password.empty() && !url::has_opaque_path(*parsed);
}

}  // namespace quorvane::shell
