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

std::span<const CommandEntry> command_table() {
  static constexpr std::array entries{
      CommandEntry{"choose_client_dir", Dispatch::at_once, choose_client_dir},
      CommandEntry{"client_status", Dispatch::task, client_status},
      CommandEntry{"update_client", Dispatch::task, update_client},
      CommandEntry{"launch_game", Dispatch::task, launch_game},
      CommandEntry{"launcher_news", Dispatch::task, launcher_news},
      CommandEntry{"check_launcher_update", Dispatch::task, check_launcher_update},
      CommandEntry{"install_launcher_update", Dispatch::task, install_launcher_update},
  };
  return entries;
}

}  // namespace quorvane::commands
