// Plays the launcher when it installs a verified update: hands the installer to the launcher's Windows
// installation, which starts it and ends this process with exit code 0. The probe's own arguments stand for the
// launcher's; the kind comes from QUORVANE_PROBE_KIND ("nsis" or "package"). The NSIS installer is the fake
// installer beside the probe; the package is a few bytes that only the fake msiexec sees.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "command_record.h"
#include "selfupdate/installation.h"

using namespace quorvane;

int wmain() {
  const bool package = testing::environment(L"QUORVANE_PROBE_KIND") == L"package";
  std::vector<char> bytes;
  if (package) {
    const char compound_file[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 a package for the fake msiexec";
    bytes.assign(compound_file, compound_file + sizeof compound_file - 1);
  } else {
    std::ifstream installer((testing::own_folder() + L"fake_installer.exe").c_str(), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(installer), std::istreambuf_iterator<char>());
  }
  const selfupdate::ChosenInstaller installer{
      package ? selfupdate::InstallerKind::windows_package : selfupdate::InstallerKind::nsis_executable,
      std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size())};
  const auto failure = selfupdate::install_launcher(installer);
  std::fprintf(stderr, "installation failed: %s\n", failure.text.c_str());
  return 1;
}
