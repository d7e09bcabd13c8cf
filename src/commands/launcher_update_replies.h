#pragma once

// What the two commands of the launcher's own update share.

#include "selfupdate/self_updater.h"
#include "updater/errors.h"

namespace quorvane::commands {

// The built-in self-updater, reaching the network as every other job does (a test build may point that at a
// local content server).
selfupdate::SelfUpdater launcher_self_updater();

// The record of a `PendingLauncherUpdate` whose lock was poisoned by a holder that failed inside.
updater::CommandError poisoned_launcher_update_state();

}  // namespace quorvane::commands
