#include "commands/launcher_news.h"

#include "built_in_settings.h"
#include "commands/blocking_command.h"
#include "commands/content_access.h"

namespace quorvane::commands {

namespace {

constexpr BlockingCommand<updater::NewsFeed> command{
    "launcher_news", false, "La récupération des nouveautés a échoué : {}",
    [](const updater::NewsFeed& feed) { return updater::serialize_news_feed(feed); }};

}  // namespace

Result<updater::NewsFeed> fetch_launcher_news() {
  auto client = build_job_http_client();
  if (!client) return std::unexpected(std::move(client.error()));
  const auto key = load_job_manifest_key();
  if (!key) return std::unexpected(key.error());
  return updater::fetch_news(*client, settings::NEWS_URL, *key);
}

void launcher_news(App& app, Call call) {
  run_blocking_command(app, std::move(call), command, [](BusyHold&) { return fetch_launcher_news(); });
}

}  // namespace quorvane::commands
