/*
 * Words a command's unfinished work in the command's vocabulary, and turns an error record into a
 * rejecting reply.
 */
#include "commands/command.h"

#include <fmt/format.h>

#include "commands/replies.h"
#include "commands/map_updater_error.h"

namespace quorvane::commands {

updater::CommandError FailureWording::broken_down(std::string what_escaped) const {
  if (vocabulary == Vocabulary::launcher_update) {
    return map_updater_error({selfupdate::UpdaterFailure::Kind::other, std::move(what_escaped)});
  }
  // The template's {} takes what escaped; classify_error then makes the record.
  return updater::classify_error(fmt::format(fmt::runtime(join_failure), what_escaped));
}

std::unexpected<std::string> rejection(const updater::CommandError& error) {
  return std::unexpected(write_command_error(error));
}

}  // namespace quorvane::commands
