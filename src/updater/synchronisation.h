#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "http/client.h"
#include "json/record.h"
#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/event_sink.h"
#include "updater/manifest.h"
#include "updater/pause.h"

namespace quorvane::updater {

// Payload of every "launcher-progress" event.
struct LauncherProgress {
  std::string message;
  std::uint64_t items_done{};
  std::uint64_t items_total{};
  std::uint64_t bytes_done{};
  std::uint64_t bytes_total{};
  friend bool operator==(const LauncherProgress&, const LauncherProgress&) = default;
};

constexpr auto json_record(std::type_identity<LauncherProgress>) {
  return json::record<LauncherProgress>(
      "LauncherProgress", json::field("message", &LauncherProgress::message),
      json::field("items_done", &LauncherProgress::items_done),
      json::field("items_total", &LauncherProgress::items_total),
      json::field("bytes_done", &LauncherProgress::bytes_done),
      json::field("bytes_total", &LauncherProgress::bytes_total));
}

// What a successful run installed.
struct UpdateSummary {
  std::string version;
  std::uint64_t changed_files{};
  friend bool operator==(const UpdateSummary&, const UpdateSummary&) = default;
};

constexpr auto json_record(std::type_identity<UpdateSummary>) {
  return json::record<UpdateSummary>("UpdateSummary", json::field("version", &UpdateSummary::version),
                                     json::field("changed_files", &UpdateSummary::changed_files));
}

inline constexpr std::string_view progress_event = "launcher-progress";

// Brings the client folder to the manifest: anti-rollback checks, scan, downloads, removal of formerly managed
// files, realm list, state file, all under the incomplete marker when something changes.
Result<UpdateSummary> sync_client(http::HttpClient& client, const LocalPath& client_dir_text, VerifiedManifest manifest,
                                  std::string_view realm_address, bool repair, EventSink& events,
                                  const Sleeper& sleep = sleep_for_real);

// Sum of the queued sizes, or "La taille des téléchargements déborde.".
Result<std::uint64_t> total_download_size(const std::vector<FileEntry>& queue);

std::string serialize_progress(const LauncherProgress& progress);
std::string serialize_update_summary(const UpdateSummary& summary);

}  // namespace quorvane::updater
