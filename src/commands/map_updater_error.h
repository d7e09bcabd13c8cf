#pragma once

#include "selfupdate/updater_failure.h"
#include "updater/errors.h"

namespace quorvane::commands {

// The record the page receives for a failure of the launcher's own update: the code, message and retry flag of
// its kind, the failure's text as the detail. Only refusals of authenticity are not worth retrying.
updater::CommandError map_updater_error(selfupdate::UpdaterFailure failure);

}  // namespace quorvane::commands
