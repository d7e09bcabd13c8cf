#include <fmt/format.h>

#include "platform/self_replace.h"
#include "selfupdate/installation.h"

namespace quorvane::selfupdate {

UpdaterFailure install_launcher(const ChosenInstaller& installer) {
  const auto failure = [](std::string text) { return UpdaterFailure{UpdaterFailure::Kind::other, std::move(text)}; };
  // Read before the replacement: afterwards the system names the old, removed file.
  const auto program = platform::running_program_path();
  if (!program) return failure("cannot find the launcher's program file: " + program.error().text());
  if (auto replaced = platform::replace_program_file(*program, installer.bytes()); !replaced) {
    return failure(fmt::format("cannot replace the launcher's program file {}: {}", platform::display_path(*program),
                               replaced.error().text()));
  }
  return failure(fmt::format("cannot restart the launcher {}: {}", platform::display_path(*program),
                             platform::restart_program(*program).text()));
}

}  // namespace quorvane::selfupdate
