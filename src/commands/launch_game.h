#pragma once

#include <string_view>
#include <variant>

#include "commands/command.h"
#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/event_sink.h"

namespace quorvane::commands {

inline constexpr std::string_view game_started_event = "game-started";
inline constexpr std::string_view game_exited_event = "game-exited";

// `launch_game` (clientDir): starts Wow.exe from an up-to-date client and answers null once the game has ended.
// Busy is held from the call until the game has ended.
Result<Work> launch_game(App& app, const Arguments& arguments);

// The job: the manifest, the status (only a ready client is started), the graphics runtime for this machine, the
// pre-launch check, then the game process, watched until it ends. Busy is released as soon as the game has ended,
// before game-exited reaches the page.
Result<std::monostate> run_game(updater::EventSink& page, BusyHold& busy, const updater::LocalPath& client_dir);

}  // namespace quorvane::commands
