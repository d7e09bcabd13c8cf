/*
 * Compares a parsed address with the site base, parsed once from the settings. Any mismatch,
 * credentials or an opaque path gives nullopt; otherwise the parsed address is written back.
 */
#include "shell/site_link.h"

#include "shell/shell_settings.h"
#include "url/url.h"

namespace quorvane::shell {

std::optional<std::string> site_link_to_open(std::string_view address) {
  static const url::Url site = *url::parse(settings::SITE_BASE);
  auto link = url::parse(address);
  if (!link || link->scheme != site.scheme || link->host != site.host || link->port != site.port ||
      !link->username.empty() || !link->password.empty() || url::has_opaque_path(*link)) {
    return std::nullopt;
  }
  return url::href(*link);
}

}  // namespace quorvane::shell
