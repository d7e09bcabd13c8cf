#pragma once

#include "commands/command.h"

namespace quorvane::commands {

// Takes the release remembered by the last check out of `PendingLauncherUpdate`, downloads its installer with a
// progress event per received chunk and one at the end, verifies it and installs it. Holds `Busy` throughout. A
// successful installation ends or restarts the launcher and never answers; every failure clears `Busy`, then
// answers with its record.
Result<Work> install_launcher_update(App& app, const Arguments& arguments);

}  // namespace quorvane::commands
