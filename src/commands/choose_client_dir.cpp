/*
 * Turns the folder dialog's answer into the page's reply: null when nothing was chosen, the folder
 * as text, or a rejection when the answer cannot be read as a path.
 */
#include "commands/choose_client_dir.h"

#include "commands/file_address.h"
#include "commands/replies.h"
#include "updater/errors.h"

namespace quorvane::commands {

Result<std::optional<std::string>> folder_text(const FolderAnswer& answer) {
  switch (answer.kind) {
    case FolderAnswer::Kind::nothing: return std::nullopt;
    case FolderAnswer::Kind::local_path: return local_path_text(answer.value);
    case FolderAnswer::Kind::file_address: break;
  }
#ifdef _WIN32
  return windows_path_from_file_address(answer.value);
#else
  return posix_path_from_file_address(answer.value);
#endif
}

Result<Work> choose_client_dir(App& app, const Arguments&) {
  return Work([&app](BusyHold&) -> Reply {
    auto folder = folder_text(app.shell.pick_folder(folder_dialog_title));
    if (!folder) return rejection(updater::classify_error(std::move(folder.error())));
    return *folder ? write_json_string(**folder) : "null";
  });
}

}  // namespace quorvane::commands
