/*
 * Decides whether an address from the manifest is the built-in content host over plain https.
 * check_official_url parses the text, applies is_official_address, and on request also demands a
 * trailing slash.
 */
#include "updater/official_url.h"

#include <fmt/format.h>

#include "built_in_settings.h"

namespace quorvane::updater {

bool is_official_address(const url::Url& address) {
  if (address.scheme != "https") return false;
  if (!address.host || *address.host != settings::CONTENT_HOST) return false;
  if (!address.username.empty() || !address.password.empty()) return false;
  return !address.port && !address.query && !address.fragment;
}

Status check_official_url(std::string_view address, bool trailing_slash) {
  auto parsed = url::parse(address);
  if (!parsed) return std::unexpected(fmt::format("URL HTTPS invalide : {}", parsed.error()));
  bool official = is_official_address(*parsed);
  if (official && trailing_slash) {
    const std::string path = url::path_text(*parsed);
    official = !path.empty() && path.back() == '/' && address.ends_with('/');
  }
  if (!official) return std::unexpected("Le manifeste doit utiliser l’URL HTTPS officielle.");
  return {};
}

}  // namespace quorvane::updater
