/*
 * Fetches the installer into memory under a size cap. download_installer sends the update's URL
 * with the stall limit and lets InstallerReader handle the response. on_head checks the status and
 * the announced length, and on_body enforces the cap, reports each chunk and appends it. finish
 * then turns the send outcome into bytes or a failure. A refusal is stored in refusal_ and
 * answered with Flow::stop, and finish reads it back once the client reports the transfer as
 * stopped.
 */
#include "selfupdate/installer_download.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "http/reason_phrase.h"
#include "selfupdate/transfer_limits.h"

namespace quorvane::selfupdate {
namespace {

class InstallerReader final : public http::ResponseHandler {
 public:
  InstallerReader(DownloadListener& listener, std::size_t max_size) : listener_(listener), max_size_(max_size) {}

  http::Flow on_head(const http::ResponseHead& head) override {
    if (head.status() < 200 || head.status() > 299) {
      return refuse(UpdaterFailure::Kind::download_status,
                    fmt::format("`Download request failed with status: {}`", http::status_with_reason(head.status())));
    }
    announced_ = head.content_length();
    // A missing Content-Length leaves announced_ empty, and the cap is then enforced chunk by
    // chunk.
    if (announced_ && *announced_ > max_size_) return refuse(UpdaterFailure::Kind::http_client, too_large());
    return http::Flow::proceed;
  }

  http::Flow on_body(std::span<const std::byte> bytes) override {
    // Compares with the room left so that no sum can overflow. With a limit of 100 and 90 bytes
    // kept, an 11-byte chunk is refused and a 10-byte one fills the body exactly.
    if (bytes.size() > max_size_ - body_.size()) return refuse(UpdaterFailure::Kind::http_client, too_large());
    listener_.on_chunk(bytes.size(), announced_);
    // Doubling could reserve twice the limit; the body never needs more than the limit.
    if (body_.size() + bytes.size() > body_.capacity()) {
      // With capacity 64, size 60 and a 10-byte chunk, this reserves max(128, 70) = 128, unless
      // the limit is smaller.
      body_.reserve(std::min(max_size_, std::max(body_.capacity() * 2, body_.size() + bytes.size())));
    }
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return http::Flow::proceed;
  }

  UpdaterResult<std::vector<std::byte>> finish(http::SendOutcome outcome) && {
    switch (outcome.kind) {
      case http::SendOutcome::Kind::completed:
        listener_.on_finished();
        return std::move(body_);
      case http::SendOutcome::Kind::stopped:
        // Only refuse returns stop here, so a stopped outcome is expected to come with refusal_
        // set.
        return std::unexpected(std::move(*refusal_));
      case http::SendOutcome::Kind::no_response:
      case http::SendOutcome::Kind::body_failed:
        break;
    }
    return std::unexpected(UpdaterFailure{UpdaterFailure::Kind::http_client, std::move(outcome.error)});
  }

 private:
  http::Flow refuse(UpdaterFailure::Kind kind, std::string text) {
    refusal_ = UpdaterFailure{kind, std::move(text)};
    return http::Flow::stop;
  }
  std::string too_large() const { return fmt::format("the installer is larger than {} bytes", max_size_); }

  DownloadListener& listener_;
  std::size_t max_size_;
  std::optional<std::uint64_t> announced_;
  std::vector<std::byte> body_;
  std::optional<UpdaterFailure> refusal_;
};

}  // namespace

UpdaterResult<std::vector<std::byte>> download_installer(http::HttpClient& client, const LauncherUpdate& update,
                                                         DownloadListener& listener, std::size_t max_size) {
  const http::Request request{update.download_url, {{"Accept", "application/octet-stream"}}, std::nullopt,
                              stall_limit};
  InstallerReader reader(listener, max_size);
  auto outcome = client.send(request, reader);
  return std::move(reader).finish(std::move(outcome));
}

}  // namespace quorvane::selfupdate
