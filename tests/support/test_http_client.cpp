/*
 * Builds the launcher's HTTP client from its built-in configuration, changed as the test overrides
 * say.
 */
#include "support/test_http_client.h"

#include "built_in_settings.h"

namespace quorvane::testing {

Result<http::HttpClient> build_test_http_client(const TestOverrides& overrides) {
  http::ClientConfig config = http::built_in_client_config();
  config.root_certificates += "\n" + overrides.extra_root_certificates;
  // A proxy takes precedence: when one is set, content_port is ignored.
  if (!overrides.proxy.empty()) {
    config.proxy = overrides.proxy;
  } else if (overrides.content_port != 0) {
    config.host_mapping =
        http::HostMapping{std::string(settings::CONTENT_HOST), 443, "127.0.0.1", overrides.content_port};
  }
  // Both caps are copied whether they are set or not.
  config.limits.timeout_cap = overrides.timeout;
  config.limits.stall_limit_cap = overrides.stall_limit;
  return http::build_http_client(config);
}

}  // namespace quorvane::testing
