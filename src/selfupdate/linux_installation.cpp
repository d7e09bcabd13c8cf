#include <fmt/format.h>

#include "platform/self_replace.h"
#include "selfupdate/installation.h"

namespace quorvane::selfupdate {

UpdaterFailure install_launcher(const ChosenInstaller& installer) {
  const auto failure = [](std::string text) { return UpdaterFailure{UpdaterFailure::Kind::other, std::move(text)}; };
  const auto program = platform::running_program_path();
  if (!program) return failure("cannot find the launcher's program file: " + program.error().text());
  const std::string shown = platform::display_path(*program);
  // A package upgrade may have put another launcher in its place, or removed it: writing at that path would
  // replace the other launcher, or add a stray program beside it.
  const auto in_place = platform::is_running_program(*program);
  if (!in_place) {
    return failure(fmt::format("cannot examine the launcher's program file {}: {}", shown, in_place.error().text()));
  }
  if (!*in_place) {
    return failure(fmt::format(
        "the launcher's program file {} is no longer the running launcher: it was moved or replaced since the "
        "launcher started",
        shown));
  }
  if (auto replaced = platform::replace_program_file(*program, installer.bytes()); !replaced) {
    return failure(fmt::format("cannot replace the launcher's program file {}: {}", shown, replaced.error().text()));
  }
  return failure(fmt::format("cannot restart the launcher {}: {}", shown, platform::restart_program(*program).text()));
}

}  // namespace quorvane::selfupdate
