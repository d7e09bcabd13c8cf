/*
 * Lists and removes the formerly managed files that the manifest no longer names, and writes the
 * realm list. stale_managed_files only inspects, so a caller can remove the returned paths later
 * with remove_stale_files.
 */
#include "updater/managed_files.h"

#include <fmt/format.h>

#include <string>
#include <unordered_set>

#include "platform/files.h"
#include "updater/ascii_case.h"

namespace quorvane::updater {

Result<std::vector<LocalPath>> stale_managed_files(const ClientDir& client_dir, const VerifiedManifest& manifest) {
  const auto& files = manifest.manifest().files;
  std::unordered_set<std::string> listed;
  listed.reserve(files.size());
  manifest_path_set(files, listed);

  std::vector<LocalPath> stale;
  for (const std::string_view client_path : formerly_managed_files) {
    // Both sides are lower-cased, so a manifest entry data/patch-4.mpq still keeps
    // Data/patch-4.MPQ.
    if (listed.contains(ascii_lowercase(client_path))) continue;
    auto local = resolve_client_path(client_dir, client_path, false);
    if (!local) return forward_failure(local);

    auto metadata = platform::metadata_no_follow(*local);
    if (!metadata) {
      // A file that is already gone has nothing to remove and is left out of the list.
      if (metadata.error().not_found()) continue;
      return std::unexpected(fmt::format("Inspection de l’ancien fichier géré {} impossible : {}",
                                         platform::display_path(*local), metadata.error().text()));
    }
    // The resolution refused a folder or link here already; this catches one that appeared since.
    if (metadata->is_folder_or_link()) {
      return std::unexpected(fmt::format("Ancien fichier géré non sûr : {}", platform::display_path(*local)));
    }
    stale.push_back(std::move(*local));
  }
  return stale;
}

Status remove_stale_files(std::span<const LocalPath> stale) {
  for (const LocalPath& path : stale) {
    // Each failure names its path, so the message shows which file stayed.
    if (auto removed = platform::remove_file(path); !removed) {
      return std::unexpected(fmt::format("Suppression de l’ancien fichier géré {} impossible : {}",
                                         platform::display_path(path), removed.error().text()));
    }
  }
  return {};
}

Status write_realmlist(const ClientDir& client_dir, std::string_view realm_address) {
  auto target = resolve_client_path(client_dir, realmlist_client_path, true);
  if (!target) return forward_failure(target);
  // The single line ends in CR LF: an address A gives the text set realmlist A followed by CR LF.
  return write_atomic(*target, fmt::format("set realmlist {}\r\n", realm_address));
}

}  // namespace quorvane::updater
