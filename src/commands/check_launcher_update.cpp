/*
 * Checks for a newer launcher release and records the answer in PendingLauncherUpdate. The work,
 * bound to no arguments, runs check_for_update on its own copy of the app's self-updater; remember
 * writes the reply JSON, then swaps the pending release under its lock, turning a failed check or
 * a poisoned state into a rejection.
 */
#include "commands/check_launcher_update.h"

#include <optional>
#include <string>
#include <utility>

#include "commands/launcher_update_replies.h"
#include "json/writer.h"
#include "commands/map_updater_error.h"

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

Reply remember(App& app, CheckResult checked) {
  // A failed check returns before the lock is taken, so the remembered release stays as it was.
  if (!checked) return rejection(map_updater_error(std::move(checked.error())));
  // Written before the lock is taken: the lock guards the replacement alone.
  const auto& offered = *checked;
  std::string info =
      offered ? json::write_compact(LauncherUpdateInfo{offered->current_version, offered->version, offered->notes})
              : "null";
  const auto stored = app.pending_launcher_update.with([&](auto& pending) {
    pending = std::move(*checked);
    return true;
  });
  // `stored` is falsy only when `with` did not run the lambda, which always answers true.
  if (!stored) return rejection(poisoned_launcher_update_state());
  return info;
}

}  // namespace

Result<Work> check_launcher_update(App& app, const Arguments& arguments) {
  return bind_arguments(arguments, [&app, updater = app.self_updater](BusyHold&) {
    return remember(app, selfupdate::check_for_update(updater));
  });
}

}  // namespace quorvane::commands
