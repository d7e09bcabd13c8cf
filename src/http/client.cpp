#include "http/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "built_in_settings.h"
#include "http/root_certificates.h"

namespace quorvane::http {
namespace {

// A head is a few hundred bytes; a server that sends more than this is not a content server.
constexpr std::size_t max_head_size = 256 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// Appends one line; false when memory ran out (the list stays as it was).
bool append(HeaderList& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head == nullptr) return false;
  static_cast<void>(list.release());
  list.reset(head);
  return true;
}

// Applies options in turn and keeps the first refusal, so that a client is built with all of them or not at all.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <class Value>
  void set(CURLoption option, Value value) {
    if (first_failure_ == CURLE_OK) first_failure_ = curl_easy_setopt(easy_, option, value);
  }
  CURLcode first_failure() const { return first_failure_; }

 private:
  CURL* easy_;
  CURLcode first_failure_ = CURLE_OK;
};

using Clock = std::chrono::steady_clock;

// What the callbacks of one exchange share.
struct Exchange {
  CURL* easy;
  ResponseHandler& handler;
  std::optional<std::chrono::seconds> stall_limit;
  bool watching = false;  // from the moment the request goes out
  Clock::time_point last_arrival{};
  bool stalled = false;
  std::vector<std::string> field_lines{};
  std::size_t head_size = 0;
  bool expect_status_line = true;
  bool head_delivered = false;
  bool head_too_large = false;
  bool stopped = false;
  std::exception_ptr handler_failure{};
};

std::string_view without_line_ending(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The end of a head: a 1xx head announces another one; any other is the final response's.
std::size_t end_head(Exchange& exchange) {
  long status = 0;
  curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 100 && status <= 199) {
    exchange.field_lines.clear();
    exchange.expect_status_line = true;
    return 1;
  }
  exchange.head_delivered = true;
  const ResponseHead head(static_cast<int>(status), std::move(exchange.field_lines));
  if (exchange.handler.on_head(head) == Flow::stop) {
    exchange.stopped = true;
    return 0;
  }
  return 1;
}

// libcurl hands over one complete line at a time; trailers after the body are ignored.
std::size_t receive_head_line(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  exchange.last_arrival = Clock::now();
  if (exchange.head_delivered) return length;
  try {
    exchange.head_size += length;
    if (exchange.head_size > max_head_size) {
      exchange.head_too_large = true;
      return 0;
    }
    const std::string_view line = without_line_ending({data, length});
    if (line.empty()) return end_head(exchange) == 0 ? 0 : length;
    if (exchange.expect_status_line) {
      exchange.expect_status_line = false;
    } else {
      exchange.field_lines.emplace_back(line);
    }
    return length;
  } catch (...) {
    exchange.handler_failure = std::current_exception();
    return 0;
  }
}

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  exchange.last_arrival = Clock::now();
  // libcurl delivers the head first; a body without one is refused rather than handed over unannounced.
  if (!exchange.head_delivered) return 0;
  if (length == 0) return 0;
  try {
    if (exchange.handler.on_body(std::as_bytes(std::span(data, length))) == Flow::stop) {
      exchange.stopped = true;
      return 0;
    }
    return length;
  } catch (...) {
    exchange.handler_failure = std::current_exception();
    return 0;
  }
}

// Called once the connection is set up, just before the request goes out. Setting it up has its own time-out (the
// connect time-out, TLS handshake included): silence is only watched from here on.
int start_watching(void* user, char*, char*, int, int) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  exchange.watching = true;
  exchange.last_arrival = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Called about once a second while nothing arrives. libcurl's own low-speed check averages over several
// seconds, so a transfer that was fast before it stalled would run well past the limit.
int watch_for_stall(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto& exchange = *static_cast<Exchange*>(user);
  if (!exchange.watching || !exchange.stall_limit || Clock::now() - exchange.last_arrival < *exchange.stall_limit) {
    return 0;
  }
  exchange.stalled = true;
  return 1;
}

std::string failure_text(CURLcode code, const char* error_buffer) {
  std::string text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The shorter of a request's own limit and the client's cap; no limit when the request sets none.
template <class Duration>
std::optional<Duration> capped(std::optional<Duration> limit, std::optional<Duration> cap) {
  if (limit && cap) return std::min(*limit, *cap);
  return limit;
}

}  // namespace

struct HttpClient::Handle {
  std::unique_ptr<CURL, EasyDeleter> easy;
  // libcurl keeps a pointer to this list, not a copy.
  HeaderList connect_to;
  ClientLimits limits;
};

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

ClientConfig built_in_client_config() {
  return {std::string(built_in_root_certificates()), std::string(settings::USER_AGENT), std::nullopt, std::nullopt,
          ClientLimits{}};
}

Result<HttpClient> build_http_client(const ClientConfig& config) {
  auto fail = [](CURLcode code) {
    return std::unexpected(fmt::format("Initialisation réseau impossible : {}", curl_easy_strerror(code)));
  };
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return fail(global);

  auto handle = std::make_unique<HttpClient::Handle>();
  handle->easy.reset(curl_easy_init());
  if (!handle->easy) return fail(CURLE_FAILED_INIT);
  handle->limits = config.limits;

  // The blob is copied by libcurl, so the configuration's text need not outlive the client.
  curl_blob root_blob{const_cast<char*>(config.root_certificates.data()), config.root_certificates.size(),
                      CURL_BLOB_COPY};

  Options options(handle->easy.get());
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_USERAGENT, config.user_agent.c_str());
  options.set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.limits.connect_timeout.count()));
  options.set(CURLOPT_TIMEOUT_MS, 0L);
  options.set(CURLOPT_FOLLOWLOCATION, 0L);
  options.set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  options.set(CURLOPT_PROTOCOLS_STR, "https");
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Only the configured roots: no bundle file, no certificate folder, nothing of the system's store.
  options.set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
  options.set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  options.set(CURLOPT_CAINFO_BLOB, &root_blob);
  // Bodies are handed over exactly as sent; the engine asks for identity encoding itself.
  options.set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  options.set(CURLOPT_BUFFERSIZE, static_cast<long>(receive_buffer_size));
  // Through a proxy, its answer to CONNECT would otherwise reach the head callback as if it were the server's.
  options.set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  options.set(CURLOPT_HEADERFUNCTION, &receive_head_line);
  options.set(CURLOPT_WRITEFUNCTION, &receive_body);
  options.set(CURLOPT_PREREQFUNCTION, &start_watching);
  options.set(CURLOPT_XFERINFOFUNCTION, &watch_for_stall);
  options.set(CURLOPT_NOPROGRESS, 0L);

  if (config.host_mapping) {
    const HostMapping& mapping = *config.host_mapping;
    if (!append(handle->connect_to,
                fmt::format("{}:{}:{}:{}", mapping.host, mapping.port, mapping.address, mapping.connect_port))) {
      return fail(CURLE_OUT_OF_MEMORY);
    }
    options.set(CURLOPT_CONNECT_TO, handle->connect_to.get());
    options.set(CURLOPT_NOPROXY, "*");
  } else if (config.proxy) {
    // libcurl asks the proxy for the host by name, as it would a proxy of the environment; the empty list of
    // exceptions keeps a no_proxy of the environment from bypassing it.
    options.set(CURLOPT_PROXY, config.proxy->c_str());
    options.set(CURLOPT_NOPROXY, "");
  }
  if (options.first_failure() != CURLE_OK) return fail(options.first_failure());
  return HttpClient(std::move(handle));
}

Result<HttpClient> build_http_client() { return build_http_client(built_in_client_config()); }

SendOutcome HttpClient::send(const Request& request, ResponseHandler& handler) {
  CURL* easy = handle_->easy.get();
  char error_buffer[CURL_ERROR_SIZE] = {};

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    if (!append(headers, fmt::format("{}: {}", name, value))) {
      return {SendOutcome::Kind::no_response, curl_easy_strerror(CURLE_OUT_OF_MEMORY)};
    }
  }
  const auto timeout = capped(request.timeout, handle_->limits.timeout_cap);
  const auto stall_limit = capped(request.stall_limit, handle_->limits.stall_limit_cap);

  Exchange exchange{easy, handler, stall_limit};
  Options options(easy);
  options.set(CURLOPT_ERRORBUFFER, error_buffer);
  options.set(CURLOPT_URL, request.url.c_str());
  options.set(CURLOPT_HTTPGET, 1L);
  options.set(CURLOPT_HTTPHEADER, headers.get());
  options.set(CURLOPT_TIMEOUT_MS, timeout ? static_cast<long>(timeout->count()) : 0L);
  options.set(CURLOPT_HEADERDATA, &exchange);
  options.set(CURLOPT_WRITEDATA, &exchange);
  options.set(CURLOPT_XFERINFODATA, &exchange);
  options.set(CURLOPT_PREREQDATA, &exchange);

  CURLcode code = options.first_failure();
  if (code == CURLE_OK) code = curl_easy_perform(easy);

  // Nothing of this exchange may outlive it inside the handle.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, static_cast<void*>(nullptr));

  if (exchange.handler_failure) std::rethrow_exception(exchange.handler_failure);
  if (exchange.stopped) return {SendOutcome::Kind::stopped, {}};
  if (exchange.head_too_large) return {SendOutcome::Kind::no_response, "Too large response headers"};
  const auto failed = exchange.head_delivered ? SendOutcome::Kind::body_failed : SendOutcome::Kind::no_response;
  if (exchange.stalled) return {failed, fmt::format("No data received for {} seconds", stall_limit->count())};
  if (code == CURLE_OK && exchange.head_delivered) return {SendOutcome::Kind::completed, {}};
  if (code == CURLE_OK) return {SendOutcome::Kind::no_response, curl_easy_strerror(CURLE_GOT_NOTHING)};
  return {failed, failure_text(code, error_buffer)};
}

}  // namespace quorvane::http
