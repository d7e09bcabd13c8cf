// The new launcher that self_install_child installs: says whether it runs in the old launcher's process and which
// arguments it was given, as one line "event new pid-kept=<0|1> args=<arguments joined by '|'>".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* old_pid = std::getenv("QUORVANE_OLD_PID");
  const bool kept = old_pid != nullptr && std::to_string(getpid()) == old_pid;
  std::string arguments;
  for (int index = 1; index < argc; ++index) arguments += (index > 1 ? "|" : "") + std::string(argv[index]);
  std::printf("event new pid-kept=%d args=%s\n", kept ? 1 : 0, arguments.c_str());
  return 0;
}
