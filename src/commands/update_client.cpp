#include "commands/update_client.h"

#include "built_in_settings.h"
#include "commands/blocking_command.h"
#include "commands/current_manifest.h"

namespace quorvane::commands {

namespace {

constexpr BlockingCommand<updater::UpdateSummary> command{
    "update_client", true, "Le processus de mise à jour a échoué : {}", updater::serialize_update_summary};

}  // namespace

Result<updater::UpdateSummary> run_client_update(updater::EventSink& page, const updater::LocalPath& client_dir,
                                                 bool repair) {
  auto current = fetch_current_manifest();
  if (!current) return std::unexpected(std::move(current.error()));
  // No status first: the synchronisation makes its own checks.
  return updater::sync_client(current->client, client_dir, std::move(current->manifest), settings::REALM_ADDRESS,
                              repair, page);
}

void update_client(App& app, Call call) {
  run_blocking_command(
      app, std::move(call), command,
      [&app](BusyHold&, const std::string& client_dir, bool repair) {
        return run_client_update(app.shell, client_dir, repair);
      },
      Argument<std::string>{"clientDir"}, Argument<bool>{"repair"});
}

}  // namespace quorvane::commands
