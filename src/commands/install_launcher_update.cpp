/*
 * Turns the page's install call into work that takes the release left by the last check, downloads
 * and installs it while reporting progress to the page, and maps any failure to the record the
 * page receives. The pending release is emptied under its lock before anything else, so a second
 * call finds nothing.
 */
#include "commands/install_launcher_update.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "commands/launcher_update_replies.h"
#include "commands/map_updater_error.h"
#include "updater/page_events.h"
#include "updater/saturating.h"

namespace quorvane::commands {
namespace {

// Tells the page how the download goes.
class ProgressEvents final : public selfupdate::DownloadListener {
 public:
  explicit ProgressEvents(Shell& shell) : shell_(shell) {}

  void on_chunk(std::size_t length, std::optional<std::uint64_t> announced) override {
    // received_ is the running total over all chunks, sent along with the announced size, which
    // may be absent.
    received_ = updater::saturating_add(received_, length);
    updater::emit(shell_, updater::self_update_progress_event, {received_, announced});
  }
  void on_finished() override { updater::emit(shell_, updater::self_update_downloaded_event); }

 private:
  Shell& shell_;
  std::uint64_t received_ = 0;
};

// Taken out whatever follows: after a failed installation the page must check again.
Reply install_pending(App& app, const selfupdate::SelfUpdater& updater) {
  // with gives nothing when the lock is poisoned, and otherwise the value held before, leaving it
  // empty.
  auto taken = app.pending_launcher_update.with([](auto& pending) { return std::exchange(pending, std::nullopt); });
  if (!taken) return rejection(poisoned_launcher_update_state());
  if (!*taken) {
    return rejection({"launcher_update", "Aucune mise à jour du launcher n’est prête.",
                      "La vérification doit être relancée.", true});
  }
  ProgressEvents events(app.shell);
  // Returns at all only when the installation failed.
  return rejection(map_updater_error(selfupdate::download_and_install(updater, **taken, events)));
}

}  // namespace

Result<Work> install_launcher_update(App& app, const Arguments& arguments) {
  return bind_arguments(arguments,
                        [&app, updater = app.self_updater](BusyHold&) { return install_pending(app, updater); });
}

}  // namespace quorvane::commands
