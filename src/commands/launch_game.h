#pragma once

#include <variant>

#include "commands/command.h"
#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/event_sink.h"

namespace quorvane::commands {

// `launch_game` (clientDir): starts Wow.exe from an up-to-date client and answers null once the game has ended.
// Busy is held from the call until the game has ended.
Result<Work> launch_game(App& app, const Arguments& arguments);

// The job: the manifest, the status (only a ready client is started), the graphics runtime for this machine, the
// pre-launch check, then the game process, watched until it ends, with an event when it has started and one when
// it has ended. Busy is released as soon as the game has ended, before the page hears of it.
Result<std::monostate> run_game(updater::EventSink& page, BusyHold& busy, const updater::LocalPath& client_dir);

}  // namespace quorvane::commands
