/*
 * Turns the page's update call into work that reads clientDir and repair and fetches the verified
 * manifest. It then hands the manifest, the job's client and the realm address to the
 * synchronisation, which reports to the page and whose summary becomes the reply.
 */
#include "commands/update_client.h"

#include "built_in_settings.h"
#include "commands/current_manifest.h"

namespace quorvane::commands {

Result<updater::UpdateSummary> run_client_update(updater::EventSink& page, const updater::LocalPath& client_dir,
                                                 bool repair) {
  auto current = fetch_current_manifest();
  if (!current) return forward_failure(current);
  // No status first: the synchronisation makes its own checks.
  return updater::sync_client(current->client, client_dir, std::move(current->manifest), settings::REALM_ADDRESS,
                              repair, page);
}

Result<Work> update_client(App& app, const Arguments& arguments) {
  return bind_arguments(
      arguments,
      [&app](BusyHold&, const std::string& client_dir, bool repair) {
        return reply_of(run_client_update(app.shell, client_dir, repair), updater::serialize_update_summary);
      },
      Argument<std::string>{"clientDir"}, Argument<bool>{"repair"});
}

}  // namespace quorvane::commands
