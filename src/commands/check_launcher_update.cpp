#include "commands/check_launcher_update.h"

#include <optional>
#include <string>
#include <utility>

#include "commands/launcher_update_replies.h"
#include "commands/replies.h"
#include "json/writer.h"
#include "selfupdate/map_updater_error.h"

namespace quorvane::commands {
namespace {

using CheckResult = selfupdate::UpdaterResult<std::optional<selfupdate::LauncherUpdate>>;

// The page's view of an offered release.
struct LauncherUpdateInfo {
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
};

constexpr auto json_record(std::type_identity<LauncherUpdateInfo>) {
  return json::record<LauncherUpdateInfo>("LauncherUpdateInfo",
                                          json::field("current_version", &LauncherUpdateInfo::current_version),
                                          json::field("version", &LauncherUpdateInfo::version),
                                          json::field("notes", &LauncherUpdateInfo::notes));
}

void answer(App& app, ReplyChannel& reply, CheckResult checked) {
  if (!checked) {
    reply.reject(write_command_error(selfupdate::map_updater_error(std::move(checked.error()))));
    return;
  }
  // Written before the lock is taken: the lock guards the replacement alone.
  const auto& offered = *checked;
  const std::string info =
      offered ? json::write_compact(LauncherUpdateInfo{offered->current_version, offered->version, offered->notes})
              : "null";
  const auto stored = app.pending_launcher_update.with([&](auto& pending) {
    pending = std::move(*checked);
    return true;
  });
  if (!stored) {
    reply.reject(write_command_error(poisoned_launcher_update_state()));
    return;
  }
  reply.resolve(info);
}

}  // namespace

void check_launcher_update(App& app, Call call) {
  check_launcher_update(app, std::move(call), launcher_self_updater());
}

void check_launcher_update(App& app, Call call, selfupdate::SelfUpdater updater) {
  // The request blocks: it gets a thread of its own rather than a task's.
  app.runtime.spawn_blocking<CheckResult>(
      [updater = std::move(updater)]() -> Result<CheckResult> { return selfupdate::check_for_update(updater); },
      [&app, reply = std::move(call.reply)](JobOutcome<CheckResult> outcome) {
        // The job words its failures as updater failures, never as a failure text of its own.
        answer(app, *reply, outcome ? std::move(outcome->value()) : std::unexpected(job_breakdown(outcome.error())));
      });
}

}  // namespace quorvane::commands
