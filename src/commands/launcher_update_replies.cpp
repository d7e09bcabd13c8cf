#include "commands/launcher_update_replies.h"

namespace quorvane::commands {

updater::CommandError poisoned_launcher_update_state() {
  return {"launcher_update", "L’état de mise à jour du launcher est indisponible.",
          "poisoned lock: another task failed inside", true};
}

selfupdate::UpdaterFailure job_breakdown(JobIncomplete incomplete) {
  return {selfupdate::UpdaterFailure::Kind::other, std::move(incomplete.description)};
}

}  // namespace quorvane::commands
