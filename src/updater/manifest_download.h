#pragma once

#include <string_view>

#include "http/client.h"
#include "platform/result.h"
#include "updater/manifest.h"
#include "updater/pause.h"
#include "updater/signed_document.h"

namespace quorvane::updater {

// Downloads the signed manifest at the official address and verifies it with the key. Failures that may pass
// (no response, a read cut short, statuses 408, 429 and 5xx) are tried again, four attempts in all, with pauses
// of 0.5 s, 1 s and 2 s between them; any other failure is the result at once.
Result<VerifiedManifest> fetch_manifest(http::HttpClient& client, std::string_view address, const ManifestKey& key,
                                        const Sleeper& sleep = sleep_for_real);

}  // namespace quorvane::updater
