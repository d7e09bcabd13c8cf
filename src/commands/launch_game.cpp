/*
 * Turns the page's launch call into work that checks the client against the verified manifest,
 * prepares the graphics runtime, then starts the game and waits for it. Each failing step ends the
 * job with its failure forwarded or worded for the page; success answers with the JSON null.
 */
#include "commands/launch_game.h"

#include <fmt/format.h>

#include "commands/current_manifest.h"
#include "platform/process.h"
#include "updater/client_status.h"
#include "updater/graphics_runtime.h"
#include "updater/launch_check.h"
#include "updater/page_events.h"
#include "updater/vulkan_probe.h"

namespace quorvane::commands {

Result<std::monostate> run_game(updater::EventSink& page, BusyHold& busy, const updater::LocalPath& client_dir) {
  auto current = fetch_current_manifest();
  if (!current) return forward_failure(current);
  auto status = updater::derive_client_status(client_dir, current->manifest);
  if (!status) return forward_failure(status);
  // A client whose status forbids launching is refused here, before any graphics runtime is
  // selected or any process started.
  if (!status->can_launch) return std::unexpected("Mise à jour obligatoire avant de jouer.");
  if (auto selected = updater::select_dxvk(client_dir, current->manifest, updater::vulkan_available()); !selected) {
    return forward_failure(selected);
  }
  auto executable = updater::game_executable(client_dir);
  if (!executable) return forward_failure(executable);

  auto game = platform::ChildProcess::start(*executable, client_dir);
  if (!game) return std::unexpected(fmt::format("Lancement de Wow.exe impossible : {}", game.error()));
  updater::emit(page, updater::game_started_event);
  // The exit status is not used: a crash ends the game as a normal exit does.
  const auto waited = game->wait();
  busy.release();
  updater::emit(page, updater::game_exited_event);
  // A failed wait is returned only after the release and the exit event, so the page hears that
  // the game ended before it gets the failure reply.
  if (!waited) return std::unexpected(fmt::format("Suivi de Wow.exe impossible : {}", waited.error()));
  return std::monostate{};
}

Result<Work> launch_game(App& app, const Arguments& arguments) {
  return bind_arguments(
      arguments,
      [&app](BusyHold& busy, const std::string& client_dir) {
        return reply_of(run_game(app.shell, busy, client_dir), [](std::monostate) { return std::string("null"); });
      },
      Argument<std::string>{"clientDir"});
}

}  // namespace quorvane::commands
