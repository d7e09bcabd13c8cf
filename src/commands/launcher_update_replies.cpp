/*
 * Builds the self-updater with its network connection swapped for the jobs' own client builder,
 * and the error record for a poisoned pending-update lock.
 */
#include "commands/launcher_update_replies.h"

#include "commands/content_access.h"

namespace quorvane::commands {

selfupdate::SelfUpdater launcher_self_updater() {
  auto updater = selfupdate::configured_self_updater();
  updater.connect = &build_job_http_client;
  return updater;
}

updater::CommandError poisoned_launcher_update_state() {
  return {"launcher_update", "L’état de mise à jour du launcher est indisponible.",
          "poisoned lock: another task failed inside", true};
}

}  // namespace quorvane::commands
