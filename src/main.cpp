// The program: the window shell, the application handle with its managed state, and the commands behind it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/app.h"
#include "shell/launcher_shell.h"
#if QUORVANE_TEST_BUILD
#include "shell/automation.h"
#endif

int main(int argc, char** argv) {
  quorvane::shell::ShellOptions options;
#if QUORVANE_TEST_BUILD
  options.automation = quorvane::shell::take_automation_flag(argc, argv);
#endif
  quorvane::shell::LauncherShell shell(options);
  quorvane::commands::App app(shell);
  quorvane::Status ran = shell.run(app, argc, argv);
  if (!ran) std::fputs(("failed to run Quorvane launcher: " + ran.error() + "\n").c_str(), stderr);
  std::fflush(nullptr);
  // Nothing of the program's own runs at exit: jobs still running are abandoned with the process, as a closed
  // window would leave them.
  std::_Exit(ran ? EXIT_SUCCESS : 101);
}
