#pragma once

#include "commands/command.h"
#include "platform/result.h"

namespace quorvane::commands {

// The title of the folder dialog.
inline constexpr std::string_view folder_dialog_title = "Choisir le dossier du client VELK";

// Opens the folder dialog and waits, on the main thread, until it closes; answers the chosen folder as text, or
// null when nothing was chosen. Whatever the page sends as arguments is ignored.
Result<Work> choose_client_dir(App& app, const Arguments& arguments);

// The dialog's answer as the page's folder text; std::nullopt when nothing was chosen.
Result<std::optional<std::string>> folder_text(const FolderAnswer& answer);

}  // namespace quorvane::commands
