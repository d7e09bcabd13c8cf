#pragma once

// What the two commands of the launcher's own update share.

#include "commands/runtime.h"
#include "selfupdate/updater_failure.h"
#include "updater/errors.h"

namespace quorvane::commands {

// The record of a `PendingLauncherUpdate` whose lock was poisoned by a holder that failed inside.
updater::CommandError poisoned_launcher_update_state();

// An update job that broke down counts as a failure of the update.
selfupdate::UpdaterFailure job_breakdown(JobIncomplete incomplete);

}  // namespace quorvane::commands
