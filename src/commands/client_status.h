#pragma once

#include "commands/app.h"
#include "commands/call.h"
#include "platform/result.h"
#include "updater/client_status.h"

namespace quorvane::commands {

// `client_status` (clientDir): the folder's status against the current manifest. Never takes Busy, so it is
// answered during an update and while the game runs.
void client_status(App& app, Call call);

// The job: a client, the key, the manifest, then the status.
Result<updater::ClientStatus> compute_client_status(const updater::LocalPath& client_dir);

}  // namespace quorvane::commands
