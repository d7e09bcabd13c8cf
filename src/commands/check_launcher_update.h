#pragma once

#include "commands/command.h"

namespace quorvane::commands {

// Asks the release address whether a newer launcher is published and remembers the answer in
// `PendingLauncherUpdate`: the offered release, or nothing. Replies with the `LauncherUpdateInfo` of the offered
// release or null; a failed check leaves the remembered release as it was. Never takes Busy.
Result<Work> check_launcher_update(App& app, const Arguments& arguments);

}  // namespace quorvane::commands
