/*
 * Gives a job its own HTTP client together with the manifest verified against the loaded key; the
 * three steps run in order, and the first failure is forwarded as it is and ends the rest.
 */
#include "commands/current_manifest.h"

#include "built_in_settings.h"
#include "commands/content_access.h"
#include "updater/manifest_download.h"

namespace quorvane::commands {

Result<CurrentManifest> fetch_current_manifest() {
  auto client = build_job_http_client();
  if (!client) return forward_failure(client);
  auto key = load_job_manifest_key();
  if (!key) return forward_failure(key);
  auto manifest = updater::fetch_manifest(*client, settings::MANIFEST_URL, *key);
  if (!manifest) return forward_failure(manifest);
  return CurrentManifest{std::move(*client), std::move(*manifest)};
}

}  // namespace quorvane::commands
