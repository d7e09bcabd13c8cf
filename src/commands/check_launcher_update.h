#pragma once

#include "commands/app.h"
#include "commands/call.h"
#include "selfupdate/self_updater.h"

namespace quorvane::commands {

// Asks the release address whether a newer launcher is published and remembers the answer in
// `PendingLauncherUpdate`: the offered release, or nothing. Replies with the `LauncherUpdateInfo` of the offered
// release or null; a failed check leaves the remembered release as it was.
void check_launcher_update(App& app, Call call);

// The same with the updater given, as the tests give theirs.
void check_launcher_update(App& app, Call call, selfupdate::SelfUpdater updater);

}  // namespace quorvane::commands
