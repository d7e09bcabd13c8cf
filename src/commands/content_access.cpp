#include "commands/content_access.h"

#if QUORVANE_TEST_BUILD
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "built_in_settings.h"
#endif

namespace quorvane::commands {

#if QUORVANE_TEST_BUILD

// A test build (the demo) may be pointed at a content server on this machine: the PEM file named by
// QUORVANE_TEST_ROOT_CERTIFICATE is trusted beside the built-in roots, and the content host is reached on the
// local port QUORVANE_TEST_CONTENT_PORT. Without both it behaves as the program does.
Result<http::HttpClient> build_job_http_client() {
  const char* certificate_file = std::getenv("QUORVANE_TEST_ROOT_CERTIFICATE");
  const char* port_text = std::getenv("QUORVANE_TEST_CONTENT_PORT");
  if (certificate_file == nullptr || port_text == nullptr) return http::build_http_client();

  std::uint16_t content_port = 0;
  const std::string_view port = port_text;
  const auto parsed = std::from_chars(port.data(), port.data() + port.size(), content_port);
  if (parsed.ec != std::errc{} || parsed.ptr != port.data() + port.size() || content_port == 0) {
    return std::unexpected("Initialisation réseau impossible : port de test invalide : " + std::string(port));
  }
  std::ifstream file(certificate_file, std::ios::binary);
  std::ostringstream certificates;
  certificates << file.rdbuf();
  if (!file) {
    return std::unexpected("Initialisation réseau impossible : certificat de test illisible : " +
                           std::string(certificate_file));
  }
  http::ClientConfig config = http::built_in_client_config();
  config.root_certificates += "\n" + certificates.str();
  config.host_mapping = http::HostMapping{std::string(settings::CONTENT_HOST), 443, "127.0.0.1", content_port};
  return http::build_http_client(config);
}

#else

Result<http::HttpClient> build_job_http_client() { return http::build_http_client(); }

#endif

Result<updater::ManifestKey> load_job_manifest_key() { return updater::load_public_key(); }

}  // namespace quorvane::commands
