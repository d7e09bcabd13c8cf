// The new launcher that self_install_child installs: says whether it runs in the old launcher's process, which
// descriptors it holds and which arguments it was given, as one line
// "event new pid-kept=<0|1> fds=<open descriptors joined by ','> argv0=<argv[0]> args=<the others joined by '|'>".
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string open_descriptors() {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return "unknown";
  std::vector<int> descriptors;
  while (const dirent* entry = ::readdir(listing)) {
    const int descriptor = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && descriptor != ::dirfd(listing)) descriptors.push_back(descriptor);
  }
  ::closedir(listing);
  std::ranges::sort(descriptors);
  std::string text;
  for (const int descriptor : descriptors) text += (text.empty() ? "" : ",") + std::to_string(descriptor);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* old_pid = std::getenv("QUORVANE_OLD_PID");
  const bool kept = old_pid != nullptr && std::to_string(getpid()) == old_pid;
  std::string arguments;
  for (int index = 1; index < argc; ++index) arguments += (index > 1 ? "|" : "") + std::string(argv[index]);
  std::printf("event new pid-kept=%d fds=%s argv0=%s args=%s\n", kept ? 1 : 0, open_descriptors().c_str(), argv[0],
              arguments.c_str());
  return 0;
}
