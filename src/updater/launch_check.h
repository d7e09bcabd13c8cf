#pragma once

// The last check before the game starts: it names the executable to run, or says why the game cannot run.

#include "platform/result.h"
#include "updater/client_folder.h"

namespace quorvane::updater {

// The local path of Wow.exe. An unfinished update or a missing executable stops the launch; the executable's
// content is left to the client status check that runs before.
Result<LocalPath> game_executable(const LocalPath& client_dir_text);

}  // namespace quorvane::updater
