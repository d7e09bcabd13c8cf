#pragma once

#include "commands/command.h"
#include "platform/result.h"
#include "updater/client_status.h"

namespace quorvane::commands {

// `client_status` (clientDir): the folder's status against the current manifest. Never takes Busy, so it is
// answered during an update and while the game runs.
Result<Work> client_status(App& app, const Arguments& arguments);

// The job: a client, the key, the manifest, then the status.
Result<updater::ClientStatus> compute_client_status(const updater::LocalPath& client_dir);

}  // namespace quorvane::commands
