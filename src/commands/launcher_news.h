#pragma once

#include "commands/command.h"
#include "platform/result.h"
#include "updater/news.h"

namespace quorvane::commands {

// `launcher_news`: the signed news feed, downloaded and verified anew for each call. Never takes Busy.
Result<Work> launcher_news(App& app, const Arguments& arguments);

// The job: a client, the key, then the feed from NEWS_URL.
Result<updater::NewsFeed> fetch_launcher_news();

}  // namespace quorvane::commands
