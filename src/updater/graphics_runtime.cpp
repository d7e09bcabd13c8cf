/*
 * Decides where the manifest's DXVK runtime should sit before a launch by classifying the active
 * d3d9.dll and its parked copy. select_dxvk resolves both places, inspects their sizes and
 * compares each with the manifest entry. Only then does it act, through at most one replace_file
 * or remove_file.
 */
#include "updater/graphics_runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "platform/files.h"
#include "updater/client_files.h"
#include "updater/file_digest.h"

namespace quorvane::updater {
namespace {

// known means the file has the manifest entry's size and digest; unknown means a file is there but
// differs.
enum class Runtime { absent, known, unknown };

// A verified manifest lists d3d9.dll among its required files, so the entry is always there.
const FileEntry& dxvk_entry(const VerifiedManifest& manifest) {
  const auto& files = manifest.manifest().files;
  return *std::ranges::find_if(files, [](const FileEntry& entry) { return is_dxvk_path(entry.path); });
}

Runtime runtime_state(bool present, bool matches) {
  if (!present) return Runtime::absent;
  return matches ? Runtime::known : Runtime::unknown;
}

}  // namespace

Status select_dxvk(const LocalPath& client_dir_text, const VerifiedManifest& manifest, bool wanted) {
  const ClientDir client_dir{client_dir_text};
  if (auto checked = check_client_dir(client_dir); !checked) return checked;
  const FileEntry& entry = dxvk_entry(manifest);

  auto active_path = resolve_client_path(client_dir, active_dxvk_path, false);
  if (!active_path) return forward_failure(active_path);
  auto parked_path = resolve_client_path(client_dir, parked_dxvk_path, false);
  if (!parked_path) return forward_failure(parked_path);

  // Every test runs before the one action, so a failure leaves both files as they were.
  auto active_size = inspect_local_file(*active_path);
  if (!active_size) return forward_failure(active_size);
  auto parked_size = inspect_local_file(*parked_path);
  if (!parked_size) return forward_failure(parked_size);
  auto active_matches = file_matches(*active_path, entry);
  if (!active_matches) return forward_failure(active_matches);
  auto parked_matches = file_matches(*parked_path, entry);
  if (!parked_matches) return forward_failure(parked_matches);

  // has_value on the inspected size tells whether the file is present. The match result alone
  // cannot, since file_matches answers false both for an absent file and for a different one.
  const Runtime active = runtime_state(active_size->has_value(), *active_matches);
  const Runtime parked = runtime_state(parked_size->has_value(), *parked_matches);

  if (active == Runtime::unknown) {
    return std::unexpected("Un d3d9.dll inconnu empêche la sélection graphique automatique.");
  }
  if (active == Runtime::known) {
    if (wanted) return {};
    // When the runtime is not wanted and there is no known parked copy, the active runtime is
    // moved to the parked place, so it ends up parked only.
    if (parked != Runtime::known) return replace_file(*active_path, *parked_path);
    // The parked copy is already the runtime: the active one only has to go.
    if (auto removed = platform::remove_file(*active_path); !removed) {
      return std::unexpected(fmt::format("Désactivation de DXVK impossible ({}): {}",
                                         platform::display_path(*active_path), removed.error().text()));
    }
    return {};
  }
  // From here the active place is empty, and the runtime can only come from the parked copy.
  if (parked == Runtime::absent) return std::unexpected("DXVK est absent. Lance une réparation du client.");
  if (parked == Runtime::unknown) {
    return std::unexpected("Le DXVK mis de côté est inconnu. Lance une réparation du client.");
  }
  // When wanted, the parked copy moves into the active place; when not wanted, it simply stays
  // parked.
  if (wanted) return replace_file(*parked_path, *active_path);
  return {};
}

}  // namespace quorvane::updater
