#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::http {

// Connections to host:port go to address:connect_port instead; the certificate is still checked against host.
struct HostMapping {
  std::string host;
  std::uint16_t port = 0;
  std::string address;
  std::uint16_t connect_port = 0;
};

// How long a client waits. A request sets its own time-out and stall limit (see Request); a cap cuts each that
// is longer to its value, and leaves a request without one as it is.
struct ClientLimits {
  std::chrono::milliseconds connect_timeout{20'000};
  std::optional<std::chrono::milliseconds> timeout_cap;
  std::optional<std::chrono::seconds> stall_limit_cap;
};

// Everything a client is built from.
struct ClientConfig {
  // PEM bundle of the root certification authorities: the only ones trusted.
  std::string root_certificates;
  std::string user_agent;
  // A mapped host is reached directly, never through a proxy.
  std::optional<HostMapping> host_mapping;
  // "http://host:port": every request goes through this proxy, whatever the environment names. Without one, a
  // proxy named by the environment (https_proxy) is used.
  std::optional<std::string> proxy;
  ClientLimits limits;
};

// The launcher's own: the built-in roots, user agent "VelkLauncher/0.3.3", connect time-out 20 s, no caps, no
// mapping, the environment's proxy.
ClientConfig built_in_client_config();

}  // namespace quorvane::http
