#include "commands/command_table.h"

#include <array>

#include "commands/choose_client_dir.h"

namespace quorvane::commands {

std::span<const CommandEntry> command_table() {
  static constexpr std::array entries{
      CommandEntry{"choose_client_dir", Dispatch::at_once, choose_client_dir},
  };
  return entries;
}

}  // namespace quorvane::commands
