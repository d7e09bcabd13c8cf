/*
 * Builds the release JSON by string concatenation: the version names the installer path, which the
 * content server turns into its URL, listed with the signature under the single linux-x86_64
 * entry.
 */
#include "launcher_release.h"

#include "support/content_server.h"

namespace quorvane::demo {

std::string installer_path(std::string_view version) {
  return "/launcher/releases/quorvane-launcher-" + std::string(version);
}

// Nothing is escaped, so the version and the signature must contain no quote or backslash.
std::string release_description(std::string_view version, std::string_view signature) {
  return std::string(R"({"version":")") + std::string(version) +
         R"(","notes":"Version de démonstration.","pub_date":"2026-09-04T12:00:00Z","platforms":{"linux-x86_64":)"
         R"({"url":")" +
         testing::ContentServer::url(installer_path(version)) + R"(","signature":")" + std::string(signature) +
         R"("}}})";
}

std::string current_release_description() {
  // Never offered, so its signature is never read.
  return release_description(QUORVANE_VERSION, "ZGVtbw==");
}

}  // namespace quorvane::demo
