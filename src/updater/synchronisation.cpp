#include "updater/synchronisation.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <utility>

#include "json/writer.h"
#include "updater/client_files.h"
#include "updater/file_digest.h"
#include "updater/local_state.h"
#include "updater/managed_files.h"
#include "updater/object_download.h"
#include "updater/path_rules.h"
#include "updater/saturating.h"

namespace quorvane::updater {
namespace {

// One phase of the run as the page sees it: the totals stay fixed while the message and the counts move.
class PhaseProgress {
 public:
  PhaseProgress(EventSink& events, std::uint64_t items_total, std::uint64_t bytes_total)
      : events_(events), items_total_(items_total), bytes_total_(bytes_total) {}

  void emit(std::string message, std::uint64_t items_done, std::uint64_t bytes_done) const {
    const LauncherProgress progress{std::move(message), items_done, items_total_, bytes_done, bytes_total_};
    updater::emit(events_, launcher_progress_event, progress);
  }

 private:
  EventSink& events_;
  std::uint64_t items_total_;
  std::uint64_t bytes_total_;
};

// A client never goes back to an older publication, nor takes another manifest under a sequence it already
// installed: either would be a replayed or forged publication.
Status refuse_rollback(const std::optional<LocalState>& state, const VerifiedManifest& manifest) {
  if (!state) return {};
  const std::uint64_t sequence = manifest.manifest().sequence;
  if (sequence < state->sequence) {
    return std::unexpected(std::string{"Mise à jour refusée : manifeste plus ancien que le client."});
  }
  if (sequence == state->sequence && state->manifest_sha256 != manifest.manifest_sha256()) {
    return std::unexpected(std::string{"Mise à jour refusée : cette séquence désigne un autre manifeste."});
  }
  return {};
}

struct LocalCopy {
  LocalPath path;
  std::optional<std::uint64_t> size;
};

// The file that stands for the entry in the folder. A d3d9.dll parked by the graphics runtime selection counts
// as installed when it matches, so that switching DXVK off does not cost a download on every run.
Result<LocalCopy> local_copy(const ClientDir& client_dir, const FileEntry& entry) {
  auto path = resolve_client_path(client_dir, entry.path, false);
  if (!path) return forward_failure(path);
  auto size = inspect_local_file(*path);
  if (!size) return forward_failure(size);
  if (!*size && is_dxvk_path(entry.path)) {
    auto parked = resolve_client_path(client_dir, parked_dxvk_path, false);
    if (!parked) return forward_failure(parked);
    auto parked_size = inspect_local_file(*parked);
    if (!parked_size) return forward_failure(parked_size);
    if (*parked_size) return LocalCopy{std::move(*parked), *parked_size};
  }
  return LocalCopy{std::move(*path), *size};
}

// Quick mode trusts a file of the right size: the folder was last brought to this very manifest.
Result<bool> is_installed(const ClientDir& client_dir, const FileEntry& entry, bool quick,
                          const HashObserver& observer) {
  auto copy = local_copy(client_dir, entry);
  if (!copy) return forward_failure(copy);
  if (copy->size != entry.size) return false;
  if (quick) return true;
  auto digest = hash_file(copy->path, observer);
  if (!digest) return forward_failure(digest);
  return *digest == entry.sha256;
}

// The entries whose file is missing or differs, in manifest order. Nothing is written.
Result<std::vector<FileEntry>> scan_client(const ClientDir& client_dir, const Manifest& manifest, bool quick,
                                           EventSink& events) {
  const PhaseProgress progress(events, manifest.file_count, manifest.total_size);
  std::vector<FileEntry> queue;
  std::uint64_t files_examined = 0;
  std::uint64_t bytes_examined = 0;
  for (const FileEntry& entry : manifest.files) {
    const std::string message = fmt::format("Vérification de {}", entry.path);
    const HashObserver observer = [&](std::uint64_t bytes_hashed) {
      progress.emit(message, files_examined, saturating_add(bytes_examined, bytes_hashed));
    };
    auto installed = is_installed(client_dir, entry, quick, observer);
    if (!installed) return forward_failure(installed);
    if (!*installed) queue.push_back(entry);
    ++files_examined;
    bytes_examined = saturating_add(bytes_examined, entry.size);
    progress.emit(message, files_examined, bytes_examined);
  }
  return queue;
}

Status download_queue(http::HttpClient& client, const ClientDir& client_dir, std::string_view object_base_url,
                      const std::vector<FileEntry>& queue, std::uint64_t download_total, EventSink& events,
                      const Sleeper& sleep) {
  const PhaseProgress progress(events, queue.size(), download_total);
  std::uint64_t files_installed = 0;
  std::uint64_t bytes_installed = 0;
  const DownloadReport report = [&](std::string_view message, std::uint64_t bytes_held) {
    progress.emit(std::string(message), files_installed, saturating_add(bytes_installed, bytes_held));
  };
  for (const FileEntry& entry : queue) {
    if (auto downloaded = download_object(client, client_dir, object_base_url, entry, report, sleep); !downloaded) {
      return downloaded;
    }
    ++files_installed;
    bytes_installed = saturating_add(bytes_installed, entry.size);
    progress.emit(fmt::format("Installation de {}", entry.path), files_installed, bytes_installed);
  }
  return {};
}

// The marker goes last: until the state file names this manifest, the folder must still read as unfinished.
Status finish_run(const ClientDir& client_dir, const std::vector<LocalPath>& stale, std::string_view realm_address,
                  const VerifiedManifest& manifest) {
  if (auto removed = remove_stale_files(stale); !removed) return removed;
  if (auto written = write_realmlist(client_dir, realm_address); !written) return written;
  const Manifest& published = manifest.manifest();
  const LocalState state{1, published.sequence, published.client_version, manifest.manifest_sha256()};
  if (auto written = write_local_state(client_dir, state); !written) return written;
  return remove_incomplete_marker(client_dir);
}

}  // namespace

Result<UpdateSummary> sync_client(http::HttpClient& client, const LocalPath& client_dir_text, VerifiedManifest manifest,
                                  std::string_view realm_address, bool repair, EventSink& events,
                                  const Sleeper& sleep) {
  const ClientDir client_dir{client_dir_text};
  if (auto checked = check_client_dir(client_dir); !checked) return forward_failure(checked);
  if (auto checked = check_realm_address(realm_address); !checked) return forward_failure(checked);
  const std::optional<LocalState> state = read_local_state(client_dir);
  if (auto refused = refuse_rollback(state, manifest); !refused) return forward_failure(refused);
  // A run that was cut short may have left objects of another manifest in place, of the very sizes this one
  // lists (one since withdrawn, say): only their digests tell, so sizes are trusted again only after a run
  // has finished.
  auto interrupted = has_incomplete_marker(client_dir);
  if (!interrupted) return forward_failure(interrupted);
  const bool quick = !repair && !*interrupted && state && state->manifest_sha256 == manifest.manifest_sha256();

  const Manifest& published = manifest.manifest();
  auto queue = scan_client(client_dir, published, quick, events);
  if (!queue) return forward_failure(queue);
  auto stale = stale_managed_files(client_dir, manifest);
  if (!stale) return forward_failure(stale);
  auto download_total = total_download_size(*queue);
  if (!download_total) return forward_failure(download_total);

  if (!queue->empty() || !stale->empty()) {
    if (auto marked = write_incomplete_marker(client_dir, manifest.manifest_sha256()); !marked) {
      return forward_failure(marked);
    }
  }
  if (auto downloaded =
          download_queue(client, client_dir, published.object_base_url, *queue, *download_total, events, sleep);
      !downloaded) {
    return forward_failure(downloaded);
  }
  if (auto finished = finish_run(client_dir, *stale, realm_address, manifest); !finished) {
    return forward_failure(finished);
  }
  return UpdateSummary{published.client_version, queue->size() + stale->size()};
}

Result<std::uint64_t> total_download_size(const std::vector<FileEntry>& queue) {
  std::uint64_t total = 0;
  for (const FileEntry& entry : queue) {
    if (entry.size > std::numeric_limits<std::uint64_t>::max() - total) {
      return std::unexpected(std::string{"La taille des téléchargements déborde."});
    }
    total += entry.size;
  }
  return total;
}

std::string serialize_update_summary(const UpdateSummary& summary) { return json::write_compact(summary); }

}  // namespace quorvane::updater
