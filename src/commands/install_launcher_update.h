#pragma once

#include "commands/app.h"
#include "commands/call.h"
#include "selfupdate/self_updater.h"

namespace quorvane::commands {

// Takes the release remembered by the last check out of `PendingLauncherUpdate`, downloads its installer with
// `launcher-self-update-progress` per received chunk and `launcher-self-update-downloaded` at the end, verifies it
// and installs it. Holds `Busy` throughout. A successful installation ends or restarts the launcher and never
// answers; every failure clears `Busy`, then answers with its record.
void install_launcher_update(App& app, Call call);

// The same with the updater given, as the tests give theirs.
void install_launcher_update(App& app, Call call, selfupdate::SelfUpdater updater);

}  // namespace quorvane::commands
