#pragma once

#include <string>

#include "commands/app.h"

namespace quorvane::shell {

// The system's folder chooser with only a title: no start folder, no filter, no owner window. Runs a nested
// loop until the player closes it. A folder of the local file system comes back as its path bytes, any other
// as its address.
commands::FolderAnswer run_folder_dialog(const std::string& title);

}  // namespace quorvane::shell
