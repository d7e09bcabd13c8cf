#include "updater/official_url.h"

#include <fmt/format.h>

#include "built_in_settings.h"
#include "url/url.h"

namespace quorvane::updater {
namespace {

bool is_official(const url::Url& parsed, std::string_view address, bool trailing_slash) {
  // The parser has already lower-cased the scheme and the host and dropped a default port.
  if (parsed.scheme != "https") return false;
  if (!parsed.host || *parsed.host != settings::CONTENT_HOST) return false;
  if (!parsed.username.empty() || !parsed.password.empty()) return false;
  if (parsed.port || parsed.query || parsed.fragment) return false;
  if (trailing_slash) {
    const std::string path = url::path_text(parsed);
    if (path.empty() || path.back() != '/' || !address.ends_with('/')) return false;
  }
  return true;
}

}  // namespace

Status check_official_url(std::string_view address, bool trailing_slash) {
  auto parsed = url::parse(address);
  if (!parsed) return std::unexpected(fmt::format("URL HTTPS invalide : {}", parsed.error()));
  if (!is_official(*parsed, address, trailing_slash)) {
    return std::unexpected("Le manifeste doit utiliser l’URL HTTPS officielle.");
  }
  return {};
}

}  // namespace quorvane::updater
