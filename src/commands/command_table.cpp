/*
 * Lists every command the page may call, with how it is dispatched, whether it takes Busy, the
 * function that reads its arguments into work, and the text its failures are worded with. The
 * handler looks call names up in this table on each call.
 */
#include "commands/command_table.h"

#include <array>

#include "commands/check_launcher_update.h"
#include "commands/choose_client_dir.h"
#include "commands/client_status.h"
#include "commands/install_launcher_update.h"
#include "commands/launch_game.h"
#include "commands/launcher_news.h"
#include "commands/update_client.h"

namespace quorvane::commands {

std::span<const Command> command_table() {
  using enum Dispatch;
  using enum BusyUse;
  // The static constexpr array lives for the whole program, so the span returned below never
  // dangles; a lookup by name stops at the first match.
  static constexpr std::array commands{
      Command{"choose_client_dir", at_once, untouched, choose_client_dir, failure_text("{}")},
      Command{"client_status", own_thread, untouched, client_status,
              failure_text("La vérification du client a échoué : {}")},
      Command{"update_client", own_thread, taken, update_client,
              failure_text("Le processus de mise à jour a échoué : {}")},
      Command{"launch_game", own_thread, taken, launch_game, failure_text("Le processus du jeu a échoué : {}")},
      Command{"launcher_news", own_thread, untouched, launcher_news,
              failure_text("La récupération des nouveautés a échoué : {}")},
      Command{"check_launcher_update", own_thread, untouched, check_launcher_update, launcher_update_failure},
      Command{"install_launcher_update", own_thread, taken, install_launcher_update, launcher_update_failure},
  };
  return commands;
}

}  // namespace quorvane::commands
