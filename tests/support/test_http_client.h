#pragma once

// The launcher's client as the tests build it: it can reach a content server they run themselves and see
// stalls end quickly. The program builds its clients with http::build_http_client() alone.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/client.h"
#include "platform/result.h"

namespace quorvane::testing {

// What a test changes on the launcher's built-in configuration.
struct TestOverrides {
  // PEM certificates trusted in addition to the built-in roots.
  std::string extra_root_certificates;
  // When not 0 and no proxy is set, connections to the content host's port 443 go to 127.0.0.1 on this port
  // instead.
  std::uint16_t content_port = 0;
  // When set, cuts the stall limit of every request that has one to this.
  std::optional<std::chrono::seconds> stall_limit;
  // When set, cuts the time-out of every request that has one to this.
  std::optional<std::chrono::milliseconds> timeout;
  // When set ("http://127.0.0.1:<port>"), every request goes through this proxy, which alone decides where the
  // tunnel it is asked for the content host leads.
  std::string proxy{};
};

// http::build_http_client with the built-in configuration changed as the overrides say.
Result<http::HttpClient> build_test_http_client(const TestOverrides& overrides);

}  // namespace quorvane::testing
