#include "commands/install_launcher_update.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "commands/launcher_update_replies.h"
#include "commands/replies.h"
#include "json/writer.h"
#include "selfupdate/map_updater_error.h"
#include "updater/saturating.h"

namespace quorvane::commands {
namespace {

using selfupdate::UpdaterFailure;

struct SelfUpdateProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
};

constexpr auto json_record(std::type_identity<SelfUpdateProgress>) {
  return json::record<SelfUpdateProgress>("SelfUpdateProgress",
                                          json::field("downloaded", &SelfUpdateProgress::downloaded),
                                          json::field("total", &SelfUpdateProgress::total));
}

// Tells the page how the download goes.
class ProgressEvents final : public selfupdate::DownloadListener {
 public:
  explicit ProgressEvents(Shell& shell) : shell_(shell) {}

  void on_chunk(std::size_t length, std::optional<std::uint64_t> announced) override {
    received_ = updater::saturating_add(received_, length);
    shell_.emit("launcher-self-update-progress", json::write_compact(SelfUpdateProgress{received_, announced}));
  }
  void on_finished() override { shell_.emit("launcher-self-update-downloaded", "null"); }

 private:
  Shell& shell_;
  std::uint64_t received_ = 0;
};

}  // namespace

void install_launcher_update(App& app, Call call) {
  install_launcher_update(app, std::move(call), launcher_self_updater());
}

void install_launcher_update(App& app, Call call, selfupdate::SelfUpdater updater) {
  if (app.busy.flag.exchange(true)) {
    call.reply->reject(write_command_error(updater::classify_error("Une opération est déjà en cours.")));
    return;
  }
  const auto fail = [&](const updater::CommandError& error) {
    app.busy.flag.store(false);
    call.reply->reject(write_command_error(error));
  };
  // Taken out whatever follows: after a failed installation the page must check again.
  auto taken = app.pending_launcher_update.with([](auto& pending) { return std::exchange(pending, std::nullopt); });
  if (!taken) return fail(poisoned_launcher_update_state());
  if (!*taken) {
    return fail({"launcher_update", "Aucune mise à jour du launcher n’est prête.", "La vérification doit être relancée.",
                 true});
  }
  app.runtime.spawn_blocking<UpdaterFailure>(
      [&app, updater = std::move(updater), update = std::move(**taken)]() -> Result<UpdaterFailure> {
        ProgressEvents events(app.shell);
        return selfupdate::download_and_install(updater, update, events);
      },
      [&app, reply = std::move(call.reply)](JobOutcome<UpdaterFailure> outcome) {
        // The job ends at all only when the installation failed.
        UpdaterFailure failure = outcome ? std::move(outcome->value()) : job_breakdown(outcome.error());
        app.busy.flag.store(false);
        reply->reject(write_command_error(selfupdate::map_updater_error(std::move(failure))));
      });
}

}  // namespace quorvane::commands
