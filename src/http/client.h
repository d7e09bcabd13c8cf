#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "http/client_config.h"
#include "http/response_head.h"
#include "platform/result.h"

namespace quorvane::http {

// One GET request. The client's own settings (user agent, connect time-out, ...) apply to it as well.
struct Request {
  std::string url;
  // Added header fields, sent in this order.
  std::vector<std::pair<std::string, std::string>> headers;
  // Bounds the whole exchange, connection included; none by default.
  std::optional<std::chrono::milliseconds> timeout;
  // Ends the exchange once no byte has arrived for this long since the request went out (checked about once a
  // second); none by default. Setting up the connection is bounded by the connect time-out instead.
  std::optional<std::chrono::seconds> stall_limit;
};

enum class Flow { proceed, stop };

// Receives one response as it arrives. Either call may stop the transfer; nothing is called after a stop.
class ResponseHandler {
 public:
  // Once, with the final response's head, before any body byte.
  virtual Flow on_head(const ResponseHead& head) = 0;
  // For each chunk of the body, in order; chunks may be of any size up to the receive buffer's.
  virtual Flow on_body(std::span<const std::byte> bytes) = 0;

 protected:
  ~ResponseHandler() = default;
};

// How an exchange ended.
struct SendOutcome {
  enum class Kind {
    completed,    // the whole body was handed over
    stopped,      // the handler asked to stop
    no_response,  // failed before a response head arrived (connection, TLS, time-out, ...)
    body_failed,  // the head was handed over, then reading the body failed (drop, time-out, stall, ...)
  };
  Kind kind;
  // The network library's description of the failure; empty unless the exchange failed.
  std::string error;
};

// Largest chunk of body handed to on_body at once: the object download's whole 1 MiB block.
inline constexpr std::size_t receive_buffer_size = 1024 * 1024;

// A blocking HTTPS client for one job. It holds one connection handle, so the requests of a job reuse one
// connection while the server keeps it open; nothing is shared between clients.
class HttpClient {
 public:
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends the request and hands its response to the handler. Exceptions of the handler pass through.
  SendOutcome send(const Request& request, ResponseHandler& handler);

 private:
  struct Handle;
  explicit HttpClient(std::unique_ptr<Handle> handle);
  friend Result<HttpClient> build_http_client(const ClientConfig& config);

  std::unique_ptr<Handle> handle_;
};

// A client built from the configuration, with what every client of the launcher has: no overall or read
// time-out of its own, redirects not followed, HTTP/1.1 over https only, certificates and host names checked.
// Failure: "Initialisation réseau impossible : {}".
Result<HttpClient> build_http_client(const ClientConfig& config);

// The launcher's client: build_http_client with built_in_client_config().
Result<HttpClient> build_http_client();

}  // namespace quorvane::http
