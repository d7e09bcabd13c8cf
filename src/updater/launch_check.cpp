/*
 * Checks the client folder, then the unfinished-update marker, then the presence of the
 * executable, before a launch.
 */
#include "updater/launch_check.h"

#include "updater/client_files.h"
#include "updater/local_state.h"

namespace quorvane::updater {

Result<LocalPath> game_executable(const LocalPath& client_dir_text) {
  const ClientDir client_dir{client_dir_text};
  if (auto checked = check_client_dir(client_dir); !checked) return forward_failure(checked);

  auto incomplete = has_incomplete_marker(client_dir);
  if (!incomplete) return forward_failure(incomplete);
  if (*incomplete) {
    return std::unexpected("La mise à jour du client est incomplète. Relance-la avant de jouer.");
  }

  auto executable = resolve_client_path(client_dir, game_executable_path, false);
  // Already a Result<LocalPath>, so the failure is returned as it is.
  if (!executable) return executable;
  auto size = inspect_local_file(*executable);
  if (!size) return forward_failure(size);
  // The inspection succeeded but found nothing at the path.
  if (!*size) return std::unexpected("Wow.exe est absent. Lance d’abord la mise à jour.");
  return executable;
}

}  // namespace quorvane::updater
