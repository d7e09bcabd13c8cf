// The Windows build's installation: compiled for Windows only.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "selfupdate/installation.h"
#include "selfupdate/installer_arguments.h"

namespace quorvane::selfupdate {
namespace {

using WideText = std::wstring;

UpdaterFailure failure(std::string text) { return {UpdaterFailure::Kind::other, std::move(text)}; }

std::string with_error_code(std::string text) {
  return text + " (os error " + std::to_string(GetLastError()) + ")";
}

// A folder of our own under the user's temporary folder, new for this installation.
bool create_temporary_folder(WideText& folder) {
  wchar_t base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) return false;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    folder = WideText(base) + L"quorvane-update-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount64() + attempt);
    if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return false;
}

bool write_new_file(const WideText& path, std::span<const std::byte> bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool written = true;
  while (written && !bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    written = WriteFile(file, bytes.data(), chunk, &done, nullptr) && done == chunk;
    bytes = bytes.subspan(done);
  }
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return written;
}

// The arguments the launcher was started with, without its program path.
std::vector<WideText> launcher_arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<WideText> own;
  for (int index = 1; arguments != nullptr && index < count; ++index) own.emplace_back(arguments[index]);
  LocalFree(arguments);
  return own;
}

// msiexec by its full path: a bare name is looked for in the current folder first.
WideText system_msiexec() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  return WideText(folder, length) + L"\\msiexec.exe";
}

}  // namespace

UpdaterFailure install_launcher(const ChosenInstaller& installer) {
  const bool package = installer.kind == InstallerKind::windows_package;
  WideText folder;
  if (!create_temporary_folder(folder)) return failure("failed to create temporary directory");
  const WideText path = folder + (package ? L"\\quorvane-setup.msi" : L"\\quorvane-setup.exe");
  if (!write_new_file(path, installer.bytes())) return failure(with_error_code("failed to write the installer"));

  const std::vector<WideText> arguments =
      package ? msiexec_arguments<wchar_t>(path) : nsis_arguments<wchar_t>(launcher_arguments());
  const WideText program = package ? system_msiexec() : path;
  const WideText command_line = join_command_line<wchar_t>(arguments);
  // Not waited for, and its result not looked at: the installer takes over from here, the launcher ends.
  ShellExecuteW(nullptr, L"open", program.c_str(), command_line.c_str(), nullptr, SW_SHOW);
  ExitProcess(0);
}

}  // namespace quorvane::selfupdate
