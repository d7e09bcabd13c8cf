#pragma once

#include "commands/app.h"
#include "commands/call.h"
#include "platform/result.h"
#include "updater/news.h"

namespace quorvane::commands {

// `launcher_news`: the signed news feed, downloaded and verified anew for each call. Never takes Busy.
void launcher_news(App& app, Call call);

// The job: a client, the key, then the feed from NEWS_URL.
Result<updater::NewsFeed> fetch_launcher_news();

}  // namespace quorvane::commands
