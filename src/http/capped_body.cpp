#include "http/capped_body.h"

#include <algorithm>

namespace quorvane::http {
namespace {

class CappedReader final : public ResponseHandler {
 public:
  explicit CappedReader(std::size_t max_size) : max_size_(max_size) {}

  Flow on_head(const ResponseHead& head) override {
    status_ = head.status();
    if (status_ < 200 || status_ > 299) {
      refused_status_ = true;
      return Flow::stop;
    }
    const auto announced = head.content_length();
    if (announced && *announced > max_size_) {
      announced_too_large_ = true;
      return Flow::stop;
    }
    return Flow::proceed;
  }

  Flow on_body(std::span<const std::byte> bytes) override {
    const std::size_t room = max_size_ + 1 - body_.size();
    const std::size_t taken = std::min(room, bytes.size());
    // One allocation of exactly the cap and a byte: grown step by step, the text would end with up to twice
    // the cap (a string never grows by less than double its capacity), and hold the old buffer and the new one
    // at once while it moves. Pages the body does not reach are never touched, so a small document costs little.
    if (body_.capacity() < max_size_ + 1) body_.reserve(max_size_ + 1);
    body_.append(reinterpret_cast<const char*>(bytes.data()), taken);
    return body_.size() > max_size_ ? Flow::stop : Flow::proceed;
  }

  CappedBody finish(SendOutcome outcome) && {
    using Kind = CappedBody::Kind;
    switch (outcome.kind) {
      case SendOutcome::Kind::no_response:
        return {Kind::no_response, 0, std::move(outcome.error), {}};
      case SendOutcome::Kind::body_failed:
        return {Kind::read_failed, status_, std::move(outcome.error), {}};
      case SendOutcome::Kind::stopped:
        if (refused_status_) return {Kind::refused_status, status_, {}, {}};
        if (announced_too_large_) return {Kind::announced_too_large, status_, {}, {}};
        break;
      case SendOutcome::Kind::completed:
        break;
    }
    return {Kind::received, status_, {}, std::move(body_)};
  }

 private:
  std::size_t max_size_;
  int status_ = 0;
  bool refused_status_ = false;
  bool announced_too_large_ = false;
  std::string body_;
};

}  // namespace

CappedBody read_capped_body(HttpClient& client, const Request& request, std::size_t max_size) {
  CappedReader reader(max_size);
  SendOutcome outcome = client.send(request, reader);
  return std::move(reader).finish(std::move(outcome));
}

}  // namespace quorvane::http
