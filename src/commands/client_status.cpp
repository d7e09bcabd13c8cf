#include "commands/client_status.h"

#include "commands/blocking_command.h"
#include "commands/current_manifest.h"

namespace quorvane::commands {

namespace {

constexpr BlockingCommand<updater::ClientStatus> command{
    "client_status", false, "La vérification du client a échoué : {}", updater::serialize_client_status};

}  // namespace

Result<updater::ClientStatus> compute_client_status(const updater::LocalPath& client_dir) {
  const auto current = fetch_current_manifest();
  if (!current) return std::unexpected(current.error());
  return updater::derive_client_status(client_dir, current->manifest);
}

void client_status(App& app, Call call) {
  run_blocking_command(
      app, std::move(call), command,
      [](BusyHold&, const std::string& client_dir) { return compute_client_status(client_dir); },
      Argument<std::string>{"clientDir"});
}

}  // namespace quorvane::commands
