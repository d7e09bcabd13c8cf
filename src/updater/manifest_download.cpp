/*
 * Fetches the signed manifest under a size cap, trying again where it may help. fetch_manifest
 * checks the address, then gives attempt_download to with_retries. attempt_download sorts each
 * transport outcome into an AttemptFailure that is either retryable or final. Only a received body
 * within the cap reaches verify_manifest, and a refusal from verify_manifest is final.
 */
#include "updater/manifest_download.h"

#include <fmt/format.h>

#include "http/capped_body.h"
#include "http/reason_phrase.h"
#include "updater/official_url.h"
#include "updater/retry_policy.h"

namespace quorvane::updater {
namespace {

constexpr std::chrono::seconds manifest_timeout{60};

AttemptOutcome<VerifiedManifest> attempt_download(http::HttpClient& client, std::string_view address,
                                                  const ManifestKey& key) {
  // Asks for an uncompressed body, so the bytes counted against the cap are the signed text that
  // verify_manifest reads.
  const http::Request request{std::string(address), {{"Accept-Encoding", "identity"}}, manifest_timeout, {}};
  http::CappedBody response = http::read_capped_body(client, request, max_signed_manifest_size);
  using Kind = http::CappedBody::Kind;
  // Oversize is final, whether the server announced it or the body showed it, so neither case
  // leads to another attempt.
  const auto too_large = [] { return AttemptFailure{false, "Le manifeste distant est trop volumineux."}; };
  switch (response.kind) {
    case Kind::no_response:
      return std::unexpected(
          AttemptFailure{true, fmt::format("Téléchargement du manifeste impossible : {}", response.error)});
    case Kind::refused_status:
      return std::unexpected(
          AttemptFailure{is_retryable_status(response.status),
                         fmt::format("Manifeste indisponible ({}).", http::status_with_reason(response.status))});
    case Kind::announced_too_large:
      return std::unexpected(too_large());
    case Kind::read_failed:
      return std::unexpected(AttemptFailure{true, fmt::format("Lecture du manifeste impossible : {}", response.error)});
    case Kind::received:
      break;
  }
  // A body received in full is still measured, and one longer than the cap is refused here before
  // any verification.
  if (response.body.size() > max_signed_manifest_size) return std::unexpected(too_large());
  auto verified = verify_manifest(std::move(response.body), key);
  if (!verified) return std::unexpected(AttemptFailure{false, std::move(verified.error())});
  return std::move(*verified);
}

}  // namespace

Result<VerifiedManifest> fetch_manifest(http::HttpClient& client, std::string_view address, const ManifestKey& key,
                                        const Sleeper& sleep) {
  if (auto official = check_official_url(address, false); !official) return forward_failure(official);
  return with_retries<VerifiedManifest>([&](unsigned) { return attempt_download(client, address, key); }, sleep);
}

}  // namespace quorvane::updater
