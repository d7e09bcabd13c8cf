/*
 * Drives the launcher's self-update through a SelfUpdater's fields. check_for_update fetches and
 * reads the release description and decides whether an update is offered. download_and_install
 * fetches the installer, verifies its minisign signature with the built-in key, chooses the
 * installer and hands it to the install function. Each operation opens its own client through
 * updater.connect, and each failure is an UpdaterFailure whose kind names the step.
 */
#include "selfupdate/self_updater.h"

#include <utility>

#include "built_in_settings.h"
#include "http/capped_body.h"
#include "selfupdate/installation.h"
#include "selfupdate/launcher_release.h"
#include "selfupdate/minisign.h"
#include "selfupdate/transfer_limits.h"

namespace quorvane::selfupdate {
namespace {

// A release description is a few hundred bytes; a body past this is no description.
constexpr std::size_t release_description_limit = 1024 * 1024;

// Files a transport-level failure text as http_client.
UpdaterFailure http_failure(std::string text) { return {UpdaterFailure::Kind::http_client, std::move(text)}; }

// Turns the connect function's plain failure text into an http_client failure.
UpdaterResult<http::HttpClient> connect(const SelfUpdater& updater) {
  auto client = updater.connect();
  if (!client) return std::unexpected(http_failure(std::move(client.error())));
  return std::move(*client);
}

// The body of a 2xx answer; nothing for 204.
UpdaterResult<std::optional<std::string>> fetch_release_description(const SelfUpdater& updater) {
  auto client = connect(updater);
  if (!client) return forward_failure(client);
  // The request carries an Accept header for JSON and the stall_limit.
  const http::Request request{updater.endpoint, {{"Accept", "application/json"}}, std::nullopt, stall_limit};
  auto answer = http::read_capped_body(*client, request, release_description_limit);
  const auto too_large = [] { return http_failure("the release description is larger than 1 MiB"); };
  switch (answer.kind) {
    case http::CappedBody::Kind::received:
      // A 204 means no release is published; it is checked before the size.
      if (answer.status == 204) return std::nullopt;
      // The received body is still held to the limit here, apart from what the reader enforced.
      if (answer.body.size() > release_description_limit) return std::unexpected(too_large());
      return std::move(answer.body);
    // A non-2xx status gets its own kind instead of http_client.
    case http::CappedBody::Kind::refused_status:
      return std::unexpected(UpdaterFailure{UpdaterFailure::Kind::no_release_description,
                                            "Could not fetch a valid release JSON from the remote"});
    case http::CappedBody::Kind::announced_too_large:
      return std::unexpected(too_large());
    // These two kinds leave the switch, and the answer's own error text becomes an http_client
    // failure below.
    case http::CappedBody::Kind::no_response:
    case http::CappedBody::Kind::read_failed:
      break;
  }
  return std::unexpected(http_failure(std::move(answer.error)));
}

}  // namespace

// The running version has empty pre-release and build parts, so a release with the same numbers
// and a pre-release part compares below it and is not offered.
SelfUpdater configured_self_updater() {
  return SelfUpdater{
      std::string(settings::RELEASES_URL),
      std::string(settings::UPDATE_KEY),
      SemanticVersion{settings::LAUNCHER_VERSION_MAJOR, settings::LAUNCHER_VERSION_MINOR,
                      settings::LAUNCHER_VERSION_PATCH, {}, {}},
      this_build,
      [] { return http::build_http_client(); },
      &install_launcher,
  };
}

UpdaterResult<std::optional<LauncherUpdate>> check_for_update(const SelfUpdater& updater) {
  auto body = fetch_release_description(updater);
  if (!body) return forward_failure(body);
  // A 204 answer means no update.
  if (!*body) return std::nullopt;
  auto release = read_launcher_release(**body);
  if (!release) return forward_failure(release);
  // The platform's entry is required even of a release that will not be offered.
  auto entry = platform_entry(*release, platform_keys(updater.target));
  if (!entry) return forward_failure(entry);
  // Equal versions are not offered: 1.2.0 against a running 1.2.0 gives nothing. A build part
  // compares above none, so 1.2.0+x is offered.
  if (release->version <= updater.current_version) return std::nullopt;
  return LauncherUpdate{to_string(updater.current_version), to_string(release->version), std::move(release->notes),
                        std::move(release->pub_date), std::move(entry->url), std::move(entry->signature)};
}

// Each step stops at its failure. Verification comes before choose_installer, so unverified bytes
// are never chosen or installed.
UpdaterFailure download_and_install(const SelfUpdater& updater, const LauncherUpdate& update,
                                    DownloadListener& listener) {
  auto client = connect(updater);
  if (!client) return std::move(client.error());
  auto download = download_installer(*client, update, listener);
  if (!download) return std::move(download.error());
  // A refused signature becomes a signature failure carrying verify_minisign's text.
  if (auto verified = verify_minisign(updater.update_key, update.signature, *download); !verified) {
    return {UpdaterFailure::Kind::signature, std::move(verified.error())};
  }
  auto installer = choose_installer(*download, updater.target);
  if (!installer) return std::move(installer.error());
  // install returns only when it failed, so its failure is passed on as it stands.
  return updater.install(*installer);
}

}  // namespace quorvane::selfupdate
