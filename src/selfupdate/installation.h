#pragma once

#include "selfupdate/installer_choice.h"
#include "selfupdate/updater_failure.h"

namespace quorvane::selfupdate {

// Puts the verified installer in the running launcher's place and becomes the new launcher. Linux: the ELF
// executable replaces the program file, and the process restarts into it with its arguments. Windows: the
// installer is written into a new temporary folder and started through the Windows shell in passive mode with the
// launcher's arguments, and the process ends with exit code 0. Returns only a failure (`other`).
UpdaterFailure install_launcher(const ChosenInstaller& installer);

}  // namespace quorvane::selfupdate
