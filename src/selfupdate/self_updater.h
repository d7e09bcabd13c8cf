#pragma once

#include <functional>
#include <optional>
#include <string>

#include "http/client.h"
#include "platform/result.h"
#include "selfupdate/install_target.h"
#include "selfupdate/installer_choice.h"
#include "selfupdate/installer_download.h"
#include "selfupdate/launcher_update.h"
#include "selfupdate/semantic_version.h"
#include "selfupdate/updater_failure.h"

namespace quorvane::selfupdate {

// The launcher's own update as the commands drive it, built afresh for each command: where releases are
// published, the key that signs them, the running version, what kind of launcher this is, and how it reaches
// the network and puts a new launcher in place. Tests substitute the last two.
struct SelfUpdater {
  std::string endpoint;
  std::string update_key;  // base64 of a minisign public-key file
  SemanticVersion current_version;
  InstallTarget target = this_build;
  // A fresh HTTPS client for each operation.
  std::function<Result<http::HttpClient>()> connect;
  // Puts the verified installer in the running launcher's place and starts the new launcher; returns only
  // when that failed.
  std::function<UpdaterFailure(const ChosenInstaller&)> install;
};

// The built-in settings, the launcher's own HTTPS client and this platform's installation.
SelfUpdater configured_self_updater();

// Asks the release address whether a launcher newer than the running one is published. Nothing when the answer
// is 204 or the release is not newer; an entry for this platform must exist either way. The description is read
// up to 1 MiB and abandoned after 60 s without a byte.
UpdaterResult<std::optional<LauncherUpdate>> check_for_update(const SelfUpdater& updater);

// Downloads the release's installer into memory, verifies its signature, and installs it if it is one this build
// can run. Returns only a failure: a successful installation starts the new launcher in place of this one.
UpdaterFailure download_and_install(const SelfUpdater& updater, const LauncherUpdate& update,
                                    DownloadListener& listener);

}  // namespace quorvane::selfupdate
