/*
 * Answers client_status: reads clientDir, fetches the current manifest, and derives the folder's
 * status from it, serialized for the page.
 */
#include "commands/client_status.h"

#include "commands/current_manifest.h"

namespace quorvane::commands {

Result<updater::ClientStatus> compute_client_status(const updater::LocalPath& client_dir) {
  auto current = fetch_current_manifest();
  // A manifest that cannot be fetched fails the job with its failure text, before any status is
  // derived.
  if (!current) return forward_failure(current);
  return updater::derive_client_status(client_dir, current->manifest);
}

Result<Work> client_status(App&, const Arguments& arguments) {
  return bind_arguments(
      arguments,
      [](BusyHold&, const std::string& client_dir) {
        return reply_of(compute_client_status(client_dir), updater::serialize_client_status);
      },
      Argument<std::string>{"clientDir"});
}

}  // namespace quorvane::commands
