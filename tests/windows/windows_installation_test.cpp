// Starts the install probe as a launcher with awkward arguments and checks the command line that reached the fake
// installer through ShellExecuteW: the NSIS switches and the launcher's arguments unchanged, or msiexec by its
// full system path with the package in passive mode.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_record.h"
#include "selfupdate/installer_arguments.h"

using namespace quorvane;
using testing::to_utf8;

namespace {

// `kind` goes to the probe through QUORVANE_PROBE_KIND, and launcher_arguments follow the probe's
// path on its command line.
struct Case {
  const char* name;
  const wchar_t* kind;
  std::vector<std::wstring> launcher_arguments;
};

// The split record: the path the fake installer ran from, then its arguments, all in UTF-8.
struct Recorded {
  std::string program;
  std::vector<std::string> arguments;
};

std::wstring lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// Each UTF-8 byte is widened into its own wchar_t, so only ASCII characters compare correctly
// against the suffix.
bool ends_with_ignoring_case(const std::string& text, const std::wstring& suffix) {
  const std::wstring wide(text.begin(), text.end());
  return lower(wide).ends_with(lower(suffix));
}

// Runs the probe in `folder` and waits for its end; its exit code.
DWORD run_probe(const Case& test, const std::wstring& folder) {
  std::vector<std::wstring> command{testing::own_folder() + L"install_probe.exe"};
  command.insert(command.end(), test.launcher_arguments.begin(), test.launcher_arguments.end());
  // The installer must later record exactly these strings, so the check also depends on this join
  // surviving the probe's own command-line parsing.
  std::wstring line = selfupdate::join_command_line<wchar_t>(command);
  // The environment variables set here reach the probe because CreateProcessW is given a null
  // environment, which makes the child inherit this process's environment.
  SetEnvironmentVariableW(L"QUORVANE_PROBE_KIND", test.kind);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command-line buffer, so a writable wstring is passed. A
  // failure to start is reported as 1000 plus the error code, for example 1002, to keep it apart
  // from the probe's own exit code 1.
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process)) {
    return 1000 + GetLastError();
  }
  // This waits only for the probe; the installer it handed off keeps running after it.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The installer runs on its own after the probe has ended: its record appears when it is done. The wait only
// guards against a fake that never starts.
bool wait_for_record(const std::wstring& path, Recorded& recorded) {
  // 1200 attempts at 50 ms each give up after about one minute.
  for (int attempt = 0; attempt < 1200; ++attempt) {
    std::ifstream file(path.c_str(), std::ios::binary);
    // The fake renames a complete record into place, so a file that opens successfully is already
    // whole.
    if (file) {
      const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      auto fields = testing::split_record(content);
      // An empty record has no fields, and it is treated as a failure rather than waited on.
      if (fields.empty()) return false;
      recorded.program = fields.front();
      recorded.arguments.assign(fields.begin() + 1, fields.end());
      return true;
    }
    Sleep(50);
  }
  return false;
}

// For example, {"a", ""} becomes "[<a>, <>]"; the angle brackets make empty arguments and
// surrounding spaces visible.
std::string describe(const std::vector<std::string>& arguments) {
  std::string text = "[";
  for (const auto& argument : arguments) text += (text.size() > 1 ? ", <" : "<") + argument + ">";
  return text + "]";
}

}  // namespace

int wmain() {
  const std::wstring fake = testing::own_folder() + L"fake_installer.exe";
  wchar_t system_folder[MAX_PATH + 1] = {};
  GetSystemDirectoryW(system_folder, MAX_PATH + 1);
  const std::wstring system_msiexec = std::wstring(system_folder) + L"\\msiexec.exe";
  wchar_t temporary[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temporary);
  // The process id makes the folder name unique per run, and CreateDirectoryW fails if the folder
  // already exists, which ends the set-up.
  const std::wstring work = std::wstring(temporary) + L"quorvane-installation-test-" +
                            std::to_wstring(GetCurrentProcessId());
  // The fake takes the place of the system's msiexec in this test's own wine prefix.
  if (!CreateDirectoryW(work.c_str(), nullptr) || !CopyFileW(fake.c_str(), system_msiexec.c_str(), FALSE)) {
    std::printf("set-up failed (os error %lu)\n", GetLastError());
    return 1;
  }

  // Each entry exercises command-line quoting: spaces, embedded quotes, a trailing backslash, an
  // empty argument, backslashes before a quote, non-ASCII text and a tab.
  const std::vector<std::wstring> awkward{L"--minimized",
                                          L"two words",
                                          L"say \"hi\"",
                                          L"C:\\Program Files\\Quorvane\\",
                                          L"",
                                          L"back\\\\slashes\\\"quoted",
                                          L"Éléonore 日本語 ẞ",
                                          L"tab\there"};
  const std::vector<Case> cases{
      {"NSIS installer with the launcher's arguments", L"nsis", awkward},
      {"NSIS installer without arguments", L"nsis", {}},
      {"Windows Installer package", L"package", awkward},
  };

  int passed = 0;
  int failed = 0;
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& test = cases[index];
    // Each case gets its own record path, so a record left by an earlier case is never read as
    // this case's result.
    const std::wstring record = work + L"\\record-" + std::to_wstring(index);
    // This variable tells the fake installer, through the inherited environment, where to write
    // its record.
    SetEnvironmentVariableW(testing::record_variable, record.c_str());
    std::string problem;
    Recorded recorded;
    if (const DWORD code = run_probe(test, work); code != 0) {
      problem = "the probe ended with " + std::to_string(code) + " instead of 0";
    } else if (!wait_for_record(record, recorded)) {
      problem = "the installer never recorded its start";
    } else if (std::wstring(test.kind) == L"nsis") {
      // The four switches come first, then the launcher's arguments converted to UTF-8, the same
      // encoding the fake uses when writing its record.
      std::vector<std::string> expected{"/P", "/R", "/UPDATE", "/ARGS"};
      for (const auto& argument : test.launcher_arguments) expected.push_back(to_utf8(argument));
      // The fake records its own module path, so this checks the file name under which the
      // installer was started.
      if (!ends_with_ignoring_case(recorded.program, L"\\quorvane-setup.exe")) {
        problem = "started " + recorded.program;
      } else if (recorded.arguments != expected) {
        problem = "arguments " + describe(recorded.arguments) + ", expected " + describe(expected);
      }
    } else if (!ends_with_ignoring_case(recorded.program, lower(system_msiexec).substr(2))) {
      problem = "started " + recorded.program + " instead of the system's msiexec";
    } else if (recorded.arguments.size() != 3 || recorded.arguments[0] != "/i" ||
               !ends_with_ignoring_case(recorded.arguments[1], L"\\quorvane-setup.msi") ||
               recorded.arguments[2] != "/passive") {
      problem = "arguments " + describe(recorded.arguments) + ", expected [</i>, <...\\quorvane-setup.msi>, </passive>]";
    }
    std::printf("%s %s%s%s\n", problem.empty() ? "PASS" : "FAIL", test.name, problem.empty() ? "" : ": ",
                problem.c_str());
    // The conditional yields a reference to one of the two counters, and that counter is the one
    // incremented.
    ++(problem.empty() ? passed : failed);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  // The exit code is nonzero when any case failed.
  return failed == 0 ? 0 : 1;
}
