/*
 * Fetches the news feed with a fresh client and the manifest key, and serializes it as the reply;
 * the work's lambda reads no named argument and leaves its BusyHold untouched.
 */
#include "commands/launcher_news.h"

#include "built_in_settings.h"
#include "commands/content_access.h"

namespace quorvane::commands {

Result<updater::NewsFeed> fetch_launcher_news() {
  auto client = build_job_http_client();
  if (!client) return forward_failure(client);
  auto key = load_job_manifest_key();
  if (!key) return forward_failure(key);
  return updater::fetch_news(*client, settings::NEWS_URL, *key);
}

Result<Work> launcher_news(App&, const Arguments& arguments) {
  return bind_arguments(arguments,
                        [](BusyHold&) { return reply_of(fetch_launcher_news(), updater::serialize_news_feed); });
}

}  // namespace quorvane::commands
