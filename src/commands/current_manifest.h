#pragma once

#include "http/client.h"
#include "platform/result.h"
#include "updater/manifest.h"

namespace quorvane::commands {

// The first steps of the status, update and game jobs: a client of the job's own, the manifest key, and the
// manifest downloaded and verified from MANIFEST_URL. The client stays with the job for its later requests.
struct CurrentManifest {
  http::HttpClient client;
  updater::VerifiedManifest manifest;
};

Result<CurrentManifest> fetch_current_manifest();

}  // namespace quorvane::commands
