#include "support/content_server.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "built_in_settings.h"
#include "support/test_certificates.h"

namespace quorvane::testing {
namespace {

constexpr const char* content_type = "application/octet-stream";

std::optional<std::string> header_of(const httplib::Request& request, const char* name) {
  if (!request.has_header(name)) return std::nullopt;
  return request.get_header_value(name);
}

bool names_content_length(const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) {
    if (strcasecmp(name.c_str(), "Content-Length") == 0) return true;
  }
  return false;
}

// The single range "bytes=first-" or "bytes=first-last" of a Range header; anything else is ignored, as
// servers may do.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> single_range(std::string_view value) {
  if (!value.starts_with("bytes=")) return std::nullopt;
  value.remove_prefix(6);
  const auto dash = value.find('-');
  if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
    return std::stoull(std::string(digits));
  };
  const auto first = number(value.substr(0, dash));
  if (!first) return std::nullopt;
  if (dash + 1 == value.size()) return std::pair{*first, std::optional<std::uint64_t>{}};
  const auto last = number(value.substr(dash + 1));
  if (!last || *last < *first) return std::nullopt;
  return std::pair{*first, last};
}

// What a correct server answers for a published file.
Reply file_reply(const std::string& content, const std::optional<std::string>& range_header) {
  const auto range = range_header ? single_range(*range_header) : std::nullopt;
  if (!range) return body_reply(content);
  const std::uint64_t size = content.size();
  if (range->first >= size) {
    Reply reply = status_reply(416);
    reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return reply;
  }
  const std::uint64_t last = std::min(range->second.value_or(size - 1), size - 1);
  return partial_reply(content.substr(range->first, last - range->first + 1),
                       "bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" +
                           std::to_string(size));
}

void drop_connection(const httplib::Request& request) {
  if (request.ssl != nullptr) ::shutdown(SSL_get_fd(request.ssl), SHUT_RDWR);
}

}  // namespace

Reply status_reply(int status) { return Reply{status, {}, {}, Reply::Delivery::whole, 0, true}; }

Reply body_reply(std::string body) { return Reply{200, {}, std::move(body), Reply::Delivery::whole, 0, true}; }

Reply partial_reply(std::string body, std::string content_range) {
  return Reply{206, {{"Content-Range", std::move(content_range)}}, std::move(body), Reply::Delivery::whole, 0, true};
}

Reply cut_reply(std::string body, std::size_t sent) {
  return Reply{200, {}, std::move(body), Reply::Delivery::cut, sent, true};
}

Reply stall_reply(std::string body, std::size_t sent) {
  return Reply{200, {}, std::move(body), Reply::Delivery::stall, sent, true};
}

Reply held_reply(std::string body, std::size_t sent) {
  return Reply{200, {}, std::move(body), Reply::Delivery::held, sent, true};
}

Reply endless_reply(std::string pattern) {
  return Reply{200, {}, std::move(pattern), Reply::Delivery::endless, 0, false};
}

Reply dropped_reply() { return Reply{0, {}, {}, Reply::Delivery::drop_before_head, 0, true}; }

Reply silent_reply() { return Reply{0, {}, {}, Reply::Delivery::stall_before_head, 0, true}; }

Reply with_content_length(Reply reply, std::string value) {
  reply.headers.emplace_back("Content-Length", std::move(value));
  return reply;
}

ContentServer::ContentServer(std::string certificate_host) {
  // A client that goes away mid-body must not end the test process through a write on its closed socket.
  std::signal(SIGPIPE, SIG_IGN);
  const TestAuthority authority;
  authority_pem_ = authority.certificate_pem();
  const ServerIdentity identity = authority.issue_server_certificate(
      certificate_host.empty() ? std::string(settings::CONTENT_HOST) : certificate_host);
  server_ = std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get());
  if (!server_->is_valid()) throw std::runtime_error("test content server: TLS set-up failed");
  // Short keep-alive waits so that a stopping server never waits long on an idle connection.
  // Without it each reply waits on Nagle's algorithm between its head and its body, about 40 ms a request.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_timeout(1);
  server_->set_keep_alive_max_count(1000);
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("test content server: no port");
  port_ = static_cast<std::uint16_t>(port);
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listening_ended_ = true;
  });
  // The library's stop() does nothing until the listening loop has begun, so a server stopped at once would
  // never end: the server is ready only once it runs. Nor can a loop that has not begun be stopped, so a server
  // that does not begin within a minute ends the test process rather than hang it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!server_->is_running() && !listening_ended_) {
    if (std::chrono::steady_clock::now() > limit) {
      std::fputs("test content server: listening did not begin within a minute\n", stderr);
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (listening_ended_) {
    thread_.join();
    throw std::runtime_error("test content server: listening failed");
  }
}

ContentServer::~ContentServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_waiters_.notify_all();
  server_->stop();
  thread_.join();
}

std::string ContentServer::url(std::string_view path) {
  return "https://" + std::string(settings::CONTENT_HOST) + std::string(path);
}

void ContentServer::publish(std::string path, std::string content) {
  std::lock_guard lock(mutex_);
  files_.insert_or_assign(std::move(path), std::move(content));
}

void ContentServer::script(const std::string& path, std::vector<Reply> replies) {
  std::lock_guard lock(mutex_);
  auto& queue = scripts_[path];
  for (auto& reply : replies) queue.push_back(std::move(reply));
}

void ContentServer::release_held() {
  {
    std::lock_guard lock(mutex_);
    held_released_ = true;
  }
  wake_waiters_.notify_all();
}

std::vector<ReceivedRequest> ContentServer::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t ContentServer::request_count(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(log_.begin(), log_.end(), [&](const ReceivedRequest& r) { return r.path == path; }));
}

void ContentServer::handle(const httplib::Request& request, httplib::Response& response) {
  // Ranges are answered here, reply by reply; the library must not cut bodies on its own.
  const_cast<httplib::Request&>(request).ranges.clear();
  const auto range = header_of(request, "Range");
  {
    std::lock_guard lock(mutex_);
    log_.push_back({request.method, request.path, range, header_of(request, "Accept-Encoding"),
                    header_of(request, "User-Agent"), header_of(request, "Accept"), request.remote_port});
  }
  if (request.method != "GET") {
    answer(request, response, status_reply(405));
    return;
  }
  answer(request, response, next_reply(request.path, range));
}

Reply ContentServer::next_reply(const std::string& path, const std::optional<std::string>& range) {
  std::lock_guard lock(mutex_);
  if (auto script = scripts_.find(path); script != scripts_.end() && !script->second.empty()) {
    Reply reply = std::move(script->second.front());
    script->second.pop_front();
    return reply;
  }
  if (auto file = files_.find(path); file != files_.end()) return file_reply(file->second, range);
  return status_reply(404);
}

void ContentServer::wait_for_stop() {
  std::unique_lock lock(mutex_);
  wake_waiters_.wait(lock, [this] { return stopping_; });
}

bool ContentServer::wait_for_release() {
  std::unique_lock lock(mutex_);
  wake_waiters_.wait(lock, [this] { return stopping_ || held_released_; });
  return !stopping_;
}

void ContentServer::answer(const httplib::Request& request, httplib::Response& response, Reply reply) {
  using Delivery = Reply::Delivery;
  if (reply.delivery == Delivery::drop_before_head) {
    drop_connection(request);
    return;
  }
  if (reply.delivery == Delivery::stall_before_head) {
    wait_for_stop();
    drop_connection(request);
    return;
  }
  response.status = reply.status;
  for (auto& [name, value] : reply.headers) response.headers.emplace(name, value);
  if (reply.delivery == Delivery::whole && reply.true_length && !names_content_length(reply.headers)) {
    // The library frames the body itself, and keeps the connection open for the next request.
    response.set_content(reply.body, content_type);
    return;
  }
  if (reply.true_length && !names_content_length(reply.headers)) {
    response.headers.emplace("Content-Length", std::to_string(reply.body.size()));
  }
  // Bodies that end early, never end, or disagree with their Content-Length close the connection after them.
  response.headers.emplace("Connection", "close");
  response.set_content_provider(
      content_type, [this, reply = std::move(reply)](std::size_t, httplib::DataSink& sink) {
        switch (reply.delivery) {
          case Delivery::whole:
            // Ending as a failed write makes the library close the connection: that is what ends a body
            // without a length, and what keeps a false length from confusing the next request.
            sink.write(reply.body.data(), reply.body.size());
            return false;
          case Delivery::cut:
            sink.write(reply.body.data(), std::min(reply.sent_bytes, reply.body.size()));
            return false;
          case Delivery::stall:
            sink.write(reply.body.data(), std::min(reply.sent_bytes, reply.body.size()));
            wait_for_stop();
            return false;
          case Delivery::held: {
            const std::size_t first = std::min(reply.sent_bytes, reply.body.size());
            sink.write(reply.body.data(), first);
            if (wait_for_release()) sink.write(reply.body.data() + first, reply.body.size() - first);
            return false;
          }
          case Delivery::endless: {
            std::lock_guard lock(mutex_);
            if (stopping_) return false;
          }
            return sink.write(reply.body.data(), reply.body.size());
          case Delivery::drop_before_head:
          case Delivery::stall_before_head:
            break;
        }
        return false;
      });
}

Result<http::HttpClient> test_http_client(const ContentServer& server, TestOverrides overrides) {
  overrides.extra_root_certificates = server.authority_pem();
  overrides.content_port = server.port();
  return build_test_http_client(overrides);
}

}  // namespace quorvane::testing
