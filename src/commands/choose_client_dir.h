#pragma once

#include "commands/app.h"
#include "commands/call.h"
#include "platform/result.h"

namespace quorvane::commands {

// The title of the folder dialog.
inline constexpr std::string_view folder_dialog_title = "Choisir le dossier du client VELK";

// Opens the folder dialog and waits, on the main thread, until it closes; answers the chosen folder as text, or
// null when nothing was chosen.
void choose_client_dir(App& app, Call call);

// The dialog's answer as the page's folder text; std::nullopt when nothing was chosen.
Result<std::optional<std::string>> folder_text(const FolderAnswer& answer);

}  // namespace quorvane::commands
