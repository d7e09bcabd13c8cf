#include "commands/content_access.h"

#ifdef QUORVANE_TEST_BUILD
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "http/test_overrides.h"
#endif

namespace quorvane::commands {

#ifdef QUORVANE_TEST_BUILD

// A test build (the demo) may be pointed at a content server on this machine: the PEM file named by
// QUORVANE_TEST_ROOT_CERTIFICATE is trusted beside the built-in roots, and the content host is reached on the
// local port QUORVANE_TEST_CONTENT_PORT. Without both it behaves as the program does.
Result<http::HttpClient> build_job_http_client() {
  const char* certificate_file = std::getenv("QUORVANE_TEST_ROOT_CERTIFICATE");
  const char* port_text = std::getenv("QUORVANE_TEST_CONTENT_PORT");
  if (certificate_file == nullptr || port_text == nullptr) return http::build_http_client();

  http::TestOverrides overrides;
  const std::string_view port = port_text;
  const auto parsed = std::from_chars(port.data(), port.data() + port.size(), overrides.content_port);
  if (parsed.ec != std::errc{} || parsed.ptr != port.data() + port.size() || overrides.content_port == 0) {
    return std::unexpected("Initialisation réseau impossible : port de test invalide : " + std::string(port));
  }
  std::ifstream file(certificate_file, std::ios::binary);
  std::ostringstream certificates;
  certificates << file.rdbuf();
  if (!file) {
    return std::unexpected("Initialisation réseau impossible : certificat de test illisible : " +
                           std::string(certificate_file));
  }
  overrides.extra_root_certificates = certificates.str();
  return http::build_test_http_client(overrides);
}

#else

Result<http::HttpClient> build_job_http_client() { return http::build_http_client(); }

#endif

Result<updater::ManifestKey> load_job_manifest_key() { return updater::load_public_key(); }

}  // namespace quorvane::commands
