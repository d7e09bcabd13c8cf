#pragma once

// What every job needs to reach and trust the content server: an HTTP client of its own and the key that verifies
// the manifest and the news. The program links content_access.cpp, built from the built-in settings; the command
// tests link their own definitions, aimed at their test server, so the program holds no switch between the two.

#include "http/client.h"
#include "platform/result.h"
#include "updater/signed_document.h"

namespace quorvane::commands {

// A fresh client for one job. Failure: "Initialisation réseau impossible : {}".
Result<http::HttpClient> build_job_http_client();

Result<updater::ManifestKey> load_job_manifest_key();

}  // namespace quorvane::commands
