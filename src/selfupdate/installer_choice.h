#pragma once

#include <cstddef>
#include <span>
#include <variant>
#include <vector>

#include "selfupdate/install_target.h"
#include "selfupdate/updater_failure.h"

namespace quorvane::selfupdate {

enum class InstallerKind {
  elf_executable,    // the new launcher itself
  nsis_executable,   // a Windows executable, run as an NSIS installer
  windows_package,   // a Windows Installer package, run through msiexec
};

struct ChosenInstaller {
  InstallerKind kind;
  // The download itself, or the installer taken out of the archive that the download was.
  std::variant<std::span<const std::byte>, std::vector<std::byte>> content;

  std::span<const std::byte> bytes() const {
    return std::visit([](const auto& bytes) { return std::span<const std::byte>(bytes); }, content);
  }
};

// What a verified download holds for this target, told by its first bytes: "MZ" a Windows executable, D0 CF 11
// E0 A1 B1 1A E1 a Windows Installer package, 7F "ELF" an ELF executable, "PK" with 03 04, 05 06 or 07 08 a ZIP
// archive in which the installer is looked for. A Windows build runs the two Windows kinds, finding them in an
// archive by their names (the first entry ending in ".exe" or ".msi"); the Linux build runs an ELF executable,
// in an archive the one entry that is one.
// Failures: `not_an_installer`, "invalid updater binary format", for anything else; `other` for an archive that
// cannot be read or holds no installer.
UpdaterResult<ChosenInstaller> choose_installer(std::span<const std::byte> download, InstallTarget target);

}  // namespace quorvane::selfupdate
