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
#include "updater/page_events.h"
#include "updater/pause.h"

namespace quorvane::updater {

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

// Brings the client folder to the manifest: anti-rollback checks, scan, downloads, removal of formerly managed
// files, realm list, state file, all under the incomplete marker when something changes, telling the page how
// far it has come all along.
Result<UpdateSummary> sync_client(http::HttpClient& client, const LocalPath& client_dir_text, VerifiedManifest manifest,
                                  std::string_view realm_address, bool repair, EventSink& events,
                                  const Sleeper& sleep = sleep_for_real);

// Sum of the queued sizes, or "La taille des téléchargements déborde.".
Result<std::uint64_t> total_download_size(const std::vector<FileEntry>& queue);

std::string serialize_update_summary(const UpdateSummary& summary);

}  // namespace quorvane::updater
