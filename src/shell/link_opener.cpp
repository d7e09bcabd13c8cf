/*
 * Hands an address to GIO's default handler for its scheme, and turns a GError into the failure
 * text.
 */
#include "shell/link_opener.h"

#include <gio/gio.h>

#include "shell/gobject_ptr.h"

namespace quorvane::shell {

Status open_in_browser(const std::string& address) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw_error)) return {};
  GErrorPtr error(raw_error);
  return std::unexpected(std::string(error->message));
}

}  // namespace quorvane::shell
