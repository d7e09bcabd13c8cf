#include "updater/object_download.h"

#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "http/reason_phrase.h"
#include "platform/files.h"
#include "updater/file_digest.h"
#include "updater/retry_policy.h"
#include "url/url.h"

namespace quorvane::updater {
namespace {

using platform::display_path;

// The client has a connect time-out but no read time-out: without this, a server that stops sending after
// its head would hold the synchronisation for ever. A minute of silence is far beyond a slow link's gaps.
constexpr std::chrono::seconds object_stall_limit{60};
// Bytes of the body gathered before they are written to the partial: the TLS layer hands them over in far
// smaller pieces, and a write for each would cost a system call per 16 KiB.
constexpr std::size_t receive_block_size = 1024 * 1024;
// How much of a large object may wait in memory before its write-back to disk is started.
constexpr std::uint64_t write_back_step = 8 * 1024 * 1024;

using AttemptOutcome = updater::AttemptOutcome<void>;

std::unexpected<AttemptFailure> retryable(Failure text) {
  return std::unexpected(AttemptFailure{true, std::move(text)});
}
std::unexpected<AttemptFailure> final_failure(Failure text) {
  return std::unexpected(AttemptFailure{false, std::move(text)});
}

// "0.5", "1", "2": seconds in their shortest decimal form.
std::string seconds_text(std::chrono::milliseconds pause) {
  const auto count = pause.count();
  std::string text = std::to_string(count / 1000);
  if (const auto thousandths = count % 1000; thousandths != 0) {
    std::string fraction = fmt::format("{:03}", thousandths);
    while (fraction.ends_with('0')) fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

std::string download_message(const FileEntry& entry) { return fmt::format("Téléchargement de {}", entry.path); }

Result<std::uint64_t> partial_size(const LocalPath& partial) {
  auto inspected = inspect_local_file(partial);
  if (!inspected) return forward_failure(inspected);
  return inspected->value_or(0);
}

// A partial longer than the object cannot be a beginning of it: start again from an empty one.
Status prepare_partial(const LocalPath& partial, const FileEntry& entry) {
  const auto metadata = platform::metadata_no_follow(partial);
  if (!metadata) return {};
  if (metadata->is_folder_or_link()) {
    return std::unexpected(fmt::format("Fichier partiel non sûr : {}", display_path(partial)));
  }
  if (metadata->size <= entry.size) return {};
  auto emptied = platform::File::open_for_writing(partial);
  if (!emptied) return std::unexpected(fmt::format("Réinitialisation impossible : {}", emptied.error().text()));
  if (auto flushed = emptied->flush_to_disk(); !flushed) {
    return std::unexpected(fmt::format("Synchronisation impossible : {}", flushed.error().text()));
  }
  return {};
}

// An object of size 0 is complete before any byte arrives, but it still needs a partial to verify and
// install: the empty file is made here rather than asked of the server.
Status create_empty_partial(const LocalPath& partial) {
  auto file = platform::File::open_for_writing(partial);
  if (!file) {
    return std::unexpected(fmt::format("Ouverture du fichier partiel impossible : {}", file.error().text()));
  }
  if (auto flushed = file->flush_to_disk(); !flushed) {
    return std::unexpected(fmt::format("Synchronisation du client impossible : {}", flushed.error().text()));
  }
  return {};
}

// Streams one response into the partial file through the receive block: the pieces the TLS layer hands over
// (16 KiB each) are gathered and written a whole block at a time, and each block written is reported. The first
// failure is kept and stops the transfer; the file is closed when the receiver goes, at the end of the attempt.
class PartialReceiver final : public http::ResponseHandler {
 public:
  PartialReceiver(const LocalPath& partial, const FileEntry& entry, std::uint64_t offset, const DownloadReport& report)
      : partial_(partial), entry_(entry), offset_(offset), report_(report) {}

  http::Flow on_head(const http::ResponseHead& head) override {
    // The server says the partial already holds everything: nothing to read.
    if (head.status() == 416 && offset_ == entry_.size) return http::Flow::stop;
    if (auto accepted = accept_head(head); !accepted) return fail(std::move(accepted.error()));
    return http::Flow::proceed;
  }

  http::Flow on_body(std::span<const std::byte> bytes) override {
    const std::uint64_t received = offset_ + gathered_;
    if (bytes.size() > std::numeric_limits<std::uint64_t>::max() - received) {
      return fail({false, "Taille téléchargée hors limites."});
    }
    if (received + bytes.size() > entry_.size) return fail({false, "Le serveur a envoyé trop de données."});
    while (!bytes.empty()) {
      const std::size_t taken = std::min(bytes.size(), block_.size() - gathered_);
      std::copy_n(bytes.begin(), taken, block_.begin() + static_cast<std::ptrdiff_t>(gathered_));
      gathered_ += taken;
      bytes = bytes.subspan(taken);
      if (gathered_ == block_.size() && !write_block()) return http::Flow::stop;
    }
    return http::Flow::proceed;
  }

  // How the attempt ended, once send has returned.
  AttemptOutcome finish(const http::SendOutcome& outcome) {
    // What arrived is kept however the transfer ended, so that the next attempt resumes after it. Its write
    // comes before any failure met later in the body.
    if (gathered_ > 0) write_block();
    if (failure_) return std::unexpected(std::move(*failure_));
    using Kind = http::SendOutcome::Kind;
    switch (outcome.kind) {
      case Kind::no_response:
        return retryable(fmt::format("Connexion interrompue : {}", outcome.error));
      case Kind::body_failed:
        return retryable(fmt::format("Lecture réseau interrompue : {}", outcome.error));
      case Kind::stopped:
        // Only a 416 for an already complete partial stops without a failure.
        return {};
      case Kind::completed:
        break;
    }
    if (auto flushed = file_->flush_to_disk(); !flushed) {
      return final_failure(fmt::format("Synchronisation du client impossible : {}", flushed.error().text()));
    }
    if (offset_ != entry_.size) return retryable(fmt::format("Objet incomplet ({}/{} octets).", offset_, entry_.size));
    return {};
  }

 private:
  std::expected<void, AttemptFailure> accept_head(const http::ResponseHead& head) {
    const int status = head.status();
    if (status == 200) {
      offset_ = 0;
    } else if (status == 206) {
      if (auto range = check_content_range(head, offset_, entry_.size); !range) {
        return final_failure(std::move(range.error()));
      }
    } else {
      return std::unexpected(
          AttemptFailure{is_retryable_status(status),
                         fmt::format("Téléchargement refusé par le serveur ({}).", http::status_with_reason(status))});
    }
    const std::uint64_t remaining = entry_.size - std::min(offset_, entry_.size);
    if (const auto announced = head.content_length(); announced && *announced > remaining) {
      return final_failure("Le serveur annonce un objet trop volumineux.");
    }
    auto file =
        status == 200 ? platform::File::open_for_writing(partial_) : platform::File::open_for_appending(partial_);
    if (!file) {
      return final_failure(fmt::format("Ouverture du fichier partiel impossible : {}", file.error().text()));
    }
    file_ = std::move(*file);
    // Never larger than what the object still lacks: a small object does not cost a whole block.
    block_.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(receive_block_size, std::max<std::uint64_t>(remaining, 1))));
    return {};
  }

  // Writes what the block gathered and reports it; false once the write failed.
  bool write_block() {
    const auto gathered = std::span(block_).first(std::exchange(gathered_, 0));
    if (auto written = file_->write_all(gathered); !written) {
      fail({false, fmt::format("Écriture du client impossible : {}", written.error().text())});
      return false;
    }
    offset_ += gathered.size();
    unwritten_ += gathered.size();
    if (unwritten_ >= write_back_step) {
      file_->start_writing_back();
      unwritten_ = 0;
    }
    report_(download_message(entry_), offset_);
    return true;
  }

  http::Flow fail(AttemptFailure failure) {
    failure_ = std::move(failure);
    return http::Flow::stop;
  }

  const LocalPath& partial_;
  const FileEntry& entry_;
  std::uint64_t offset_;  // bytes of the object in the partial
  const DownloadReport& report_;
  std::optional<platform::File> file_;
  std::optional<AttemptFailure> failure_;
  std::vector<std::byte> block_;  // the receive block, zero-filled when made
  std::size_t gathered_ = 0;      // bytes in the block, not yet written
  std::uint64_t unwritten_ = 0;   // bytes written since the last write-back was started
};

AttemptOutcome attempt_download(http::HttpClient& client, const std::string& object_url, const LocalPath& partial,
                                const FileEntry& entry, std::uint64_t offset, const DownloadReport& report) {
  PartialReceiver receiver(partial, entry, offset, report);
  const http::SendOutcome outcome = client.send(object_request(object_url, offset), receiver);
  return receiver.finish(outcome);
}

// One attempt, from what the partial holds now: a partial that already holds the object needs no request.
AttemptOutcome resume_into_partial(http::HttpClient& client, const std::string& object_url, const LocalPath& partial,
                                   const FileEntry& entry, const DownloadReport& report) {
  auto held = inspect_local_file(partial);
  if (!held) return final_failure(std::move(held.error()));
  report(download_message(entry), held->value_or(0));
  if (held->value_or(0) == entry.size) {
    if (held->has_value()) return {};
    if (auto created = create_empty_partial(partial); !created) return final_failure(std::move(created.error()));
    return {};
  }
  // Read again just before the request: the range must start from what the partial holds now.
  auto offset = partial_size(partial);
  if (!offset) return final_failure(std::move(offset.error()));
  return attempt_download(client, object_url, partial, entry, *offset, report);
}

// Up to four attempts, each resuming what the partial holds; the partial ends with what arrived, complete or not.
Status fetch_into_partial(http::HttpClient& client, const std::string& object_url, const LocalPath& partial,
                          const FileEntry& entry, const DownloadReport& report, const Sleeper& sleep) {
  const PauseNotice announce_retry = [&](unsigned failed_attempt, std::chrono::milliseconds pause) -> Status {
    auto kept = partial_size(partial);
    if (!kept) return forward_failure(kept);
    report(fmt::format("Connexion interrompue — nouvelle tentative {}/{} dans {} s", failed_attempt + 2, attempt_count,
                       seconds_text(pause)),
           *kept);
    return {};
  };
  return with_retries<void>([&](unsigned) { return resume_into_partial(client, object_url, partial, entry, report); },
                            sleep, announce_retry);
}

// Nothing reaches the target before the partial has the object's size and digest.
Status install_partial(const LocalPath& partial, const LocalPath& target, const FileEntry& entry) {
  auto inspected = inspect_local_file(partial);
  if (!inspected) return forward_failure(inspected);
  if (*inspected != entry.size) return std::unexpected(fmt::format("Téléchargement incomplet : {}", entry.path));
  auto digest = verify_partial(partial);
  if (!digest) return forward_failure(digest);
  if (*digest != entry.sha256) {
    if (auto removed = platform::remove_file(partial); !removed) {
      return std::unexpected(fmt::format("Objet corrompu et suppression du partiel impossible ({}): {}", entry.path,
                                         removed.error().text()));
    }
    return std::unexpected(fmt::format("SHA-256 incorrect pour {}.", entry.path));
  }
  return replace_file(partial, target);
}

}  // namespace

Status download_object(http::HttpClient& client, const ClientDir& client_dir, std::string_view object_base_url,
                       const FileEntry& entry, const DownloadReport& report, const Sleeper& sleep) {
  auto target = resolve_client_path(client_dir, entry.path, true);
  if (!target) return forward_failure(target);
  const LocalPath partial = partial_path(*target, entry.sha256);
  if (auto prepared = prepare_partial(partial, entry); !prepared) return prepared;

  auto object_url = url::parse(fmt::format("{}{}", object_base_url, entry.sha256.view()));
  if (!object_url) return std::unexpected(fmt::format("URL d’objet invalide : {}", object_url.error()));

  if (auto fetched = fetch_into_partial(client, url::href(*object_url), partial, entry, report, sleep); !fetched) {
    return fetched;
  }
  return install_partial(partial, *target, entry);
}

LocalPath partial_path(const LocalPath& target, std::string_view sha256) {
  return path_with_suffix(target, fmt::format(".velk.part.{}", sha256));
}

http::Request object_request(std::string_view object_url, std::uint64_t offset) {
  http::Request request{std::string(object_url), {{"Accept-Encoding", "identity"}}, std::nullopt, object_stall_limit};
  if (offset > 0) request.headers.emplace_back("Range", fmt::format("bytes={}-", offset));
  return request;
}

Status check_content_range(const http::ResponseHead& head, std::uint64_t offset, std::uint64_t size) {
  const auto value = head.header("Content-Range");
  if (!value || !http::is_visible_ascii(*value)) return std::unexpected("Réponse partielle sans Content-Range.");
  constexpr std::string_view unit = "bytes ";
  if (!value->starts_with(unit)) return std::unexpected("Content-Range invalide.");
  const std::string_view rest = value->substr(unit.size());
  const auto slash = rest.find('/');
  const auto dash = slash == std::string_view::npos ? slash : rest.substr(0, slash).find('-');
  if (dash == std::string_view::npos) return std::unexpected("Content-Range invalide.");

  const auto first = http::parse_unsigned_decimal(rest.substr(0, dash));
  const auto last = http::parse_unsigned_decimal(rest.substr(dash + 1, slash - dash - 1));
  const auto complete_length = http::parse_unsigned_decimal(rest.substr(slash + 1));
  const bool coherent = first == offset && complete_length == size && last && *last >= offset && *last < size;
  if (!coherent) return std::unexpected("Content-Range incohérent.");
  return {};
}

}  // namespace quorvane::updater
