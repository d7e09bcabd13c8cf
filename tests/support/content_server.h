#pragma once

// An HTTPS content server inside the test process: it answers for the content host on 127.0.0.1 with a
// certificate from an authority made for this run, serves published files (with single byte ranges, as a
// real server does), plays scripted replies, faults included, and keeps a log of what it received.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http/client.h"
#include "platform/result.h"
#include "support/test_http_client.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace quorvane::testing {

// One scripted answer. The factory functions below build the usual ones.
struct Reply {
  enum class Delivery {
    whole,              // head and the whole body
    cut,                // head, the first `sent_bytes` of the body, then the connection is dropped
    stall,              // head, the first `sent_bytes` of the body, then nothing until the server stops
    held,               // head, the first `sent_bytes` of the body, then the rest once the test lets it go
    endless,            // head, then the body repeated for as long as the client reads
    drop_before_head,   // the connection is dropped without any answer
    stall_before_head,  // no answer at all until the server stops
  };
  int status = 200;
  // Sent as given, in order, after the status line.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  Delivery delivery = Delivery::whole;
  std::size_t sent_bytes = 0;
  // Adds a Content-Length with the body's true size, unless `headers` names one already. Without one the body
  // ends when the connection closes.
  bool true_length = true;
};

Reply status_reply(int status);
Reply body_reply(std::string body);
// A 206 answer carrying the Content-Range value as given.
Reply partial_reply(std::string body, std::string content_range);
// Announces the whole body, sends its first `sent` bytes, then drops the connection.
Reply cut_reply(std::string body, std::size_t sent);
// Announces the whole body, sends its first `sent` bytes, then stalls.
Reply stall_reply(std::string body, std::size_t sent);
// Announces the whole body, sends its first `sent` bytes, then the rest once release_held() is called: a download
// that stands still in the middle for as long as the test needs.
Reply held_reply(std::string body, std::size_t sent);
// Status 200 without Content-Length, the pattern repeated without end.
Reply endless_reply(std::string pattern);
Reply dropped_reply();
Reply silent_reply();
// The reply with a Content-Length of this value in place of the true one.
Reply with_content_length(Reply reply, std::string value);

// What the server received, in arrival order.
struct ReceivedRequest {
  std::string method;
  std::string path;
  std::optional<std::string> range;
  std::optional<std::string> accept_encoding;
  std::optional<std::string> user_agent;
  std::optional<std::string> accept;
  // The client's port: requests with the same one came over the same connection.
  int client_port = 0;
};

class ContentServer {
 public:
  // certificate_host: the name the server's certificate is made for; the content host unless a test wants
  // another. Every server has an authority of its own.
  explicit ContentServer(std::string certificate_host = {});
  ~ContentServer();
  ContentServer(const ContentServer&) = delete;
  ContentServer& operator=(const ContentServer&) = delete;

  std::uint16_t port() const { return port_; }
  // The PEM certificate of the authority that signed the server's certificate.
  const std::string& authority_pem() const { return authority_pem_; }
  // https:// + the content host + path
  static std::string url(std::string_view path);

  // Serves the content at the path (GET), replacing what was there.
  void publish(std::string path, std::string content);
  // The next requests for the path get these replies, one each, before the published file (or a 404) again.
  void script(const std::string& path, std::vector<Reply> replies);
  // Lets every held reply, waiting or still to come, send the rest of its body.
  void release_held();
  std::vector<ReceivedRequest> requests() const;
  std::size_t request_count(std::string_view path) const;

 private:
  void handle(const httplib::Request& request, httplib::Response& response);
  Reply next_reply(const std::string& path, const std::optional<std::string>& range);
  void answer(const httplib::Request& request, httplib::Response& response, Reply reply);
  // Waits until the server stops; used by the stalls.
  void wait_for_stop();
  // Waits until held replies may go on; false when the server stops first.
  bool wait_for_release();

  std::unique_ptr<httplib::SSLServer> server_;
  std::string authority_pem_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> listening_ended_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_waiters_;
  bool stopping_ = false;
  bool held_released_ = false;
  std::map<std::string, std::string, std::less<>> files_;
  std::map<std::string, std::deque<Reply>, std::less<>> scripts_;
  std::vector<ReceivedRequest> log_;
};

// The launcher's client, trusting the server's authority and reaching the content host at the server.
// `overrides` may add a short stall limit or time-out; its roots and port are filled in here.
Result<http::HttpClient> test_http_client(const ContentServer& server, TestOverrides overrides = {});

}  // namespace quorvane::testing
