#pragma once

// What only the tests change on the launcher's client, so that it can reach a content server they run
// themselves and see stalls end quickly. The program never uses this: build_http_client takes none of it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/client.h"

namespace quorvane::http {

struct TestOverrides {
  // PEM certificates trusted in addition to the built-in roots.
  std::string extra_root_certificates;
  // When not 0 and no proxy is set, connections to the content host's port 443 go to 127.0.0.1 on this port
  // instead.
  std::uint16_t content_port = 0;
  // When set, replaces the stall limit of every request that has one.
  std::optional<std::chrono::seconds> stall_limit;
  // When set, replaces the time-out of every request that has one.
  std::optional<std::chrono::milliseconds> timeout;
  // When set ("http://127.0.0.1:<port>"), every request goes through this proxy, which alone decides where the
  // tunnel it is asked for the content host leads.
  std::string proxy{};
};

// build_http_client with the overrides applied.
Result<HttpClient> build_test_http_client(const TestOverrides& overrides);

}  // namespace quorvane::http
