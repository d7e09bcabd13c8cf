// The installed launcher at the moment it takes its update: downloads the new launcher from the test content
// server, verifies it and installs it over its own program file, then restarts into it. Lines on standard output,
// written at once so that the test sees them up to a kill: "event installing" once the verified download is
// about to replace the program, "event failed <text>" when the installation returns.
// The new launcher learns the old process id from QUORVANE_OLD_PID. With QUORVANE_WITHOUT_DAC_OVERRIDE set, the
// work runs without the right to bypass file permissions, so that a root test sees an unwritable folder too.
// Like a real launcher it holds a descriptor that it left inheritable. What else may happen to a launcher while it
// runs, on request:
// - QUORVANE_PROGRAM_REPLACED_BY=<path>: its program file is removed at the start, as a package upgrade removes
//   or renames over it, and the given entry (if the path is not empty) is renamed into its place;
// - QUORVANE_FORKING_SIBLING set: once the installer has arrived, another thread forks all along, each child living
//   a moment, as a library's helper processes do. Not during the download: a sanitizer build's forks are so slow
//   that they starved the connection until it timed out, and only the writing and the restart must meet them;
// - QUORVANE_HOLDING_SIBLING set: once the installation starts, another thread opens the new program's temporary
//   file for writing, so that the restart cannot start it, and keeps it open until some 200 ms after it is in
//   place, which it tells as "event holding the new program"; 150 ms into the hold it opens a socket left
//   inheritable, as libcurl opens its own, which the new program must not get.
//
// Usage: self_install_child <port> <authority PEM file> <key> <installer address> <signature> [arguments...]
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "support/test_http_client.h"
#include "selfupdate/installation.h"
#include "selfupdate/self_updater.h"
#include "support/file_rights.h"

namespace {

using namespace quorvane;

void write_line(std::string_view text) {
  const std::string line = "event " + std::string(text) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

int fail(std::string_view text) {
  std::fprintf(stderr, "self_install_child: %.*s\n", static_cast<int>(text.size()), text.data());
  return 2;
}

bool replace_program(const char* program, const char* replacement) {
  if (::unlink(program) != 0) return false;
  return replacement[0] == '\0' || ::rename(replacement, program) == 0;
}

// Each child holds copies of the descriptors open at the fork until it ends, some 50 ms later. Never joined: the
// restart ends the thread with the process.
void fork_all_along() {
  std::thread([] {
    constexpr int most_alive = 64;
    int alive = 0;
    for (;;) {
      const pid_t child = ::fork();
      if (child == 0) {
        const timespec moment{0, 50'000'000};
        ::nanosleep(&moment, nullptr);
        ::_exit(0);
      }
      if (child > 0) ++alive;
      if ((alive >= most_alive || child < 0) && ::waitpid(-1, nullptr, 0) > 0) --alive;
      while (alive > 0 && ::waitpid(-1, nullptr, WNOHANG) > 0) --alive;
    }
  }).detach();
}

// Polls rather than waits for a notice: the replacement gives none, and the write of a large program lasts long
// enough to be caught. Never joined: the restart ends the thread with the process.
void hold_the_new_program(const std::string& program) {
  std::thread([program] {
    const std::size_t slash = program.rfind('/');
    const std::string temporary =
        program.substr(0, slash + 1) + "." + program.substr(slash + 1) + ".new-" + std::to_string(::getpid());
    const timespec moment{0, 100'000};
    int held = -1;
    while ((held = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC)) == -1) ::nanosleep(&moment, nullptr);
    // In place, the restart is under way: every attempt meanwhile meets the file open for writing.
    struct stat written {};
    struct stat in_place {};
    ::fstat(held, &written);
    while (::stat(program.c_str(), &in_place) == -1 || in_place.st_ino != written.st_ino) {
      ::nanosleep(&moment, nullptr);
    }
    write_line("holding the new program");
    const timespec while_held{0, 150'000'000};
    ::nanosleep(&while_held, nullptr);
    if (::socket(AF_INET, SOCK_STREAM, 0) == -1) std::perror("self_install_child: socket");
    // Some attempts more before letting go: the restart cannot mark a descriptor opened between its last mark
    // and the start that succeeds, and the test is about every one opened before.
    const timespec attempts_more{0, 50'000'000};
    ::nanosleep(&attempts_more, nullptr);
    ::close(held);
  }).detach();
}

// Tells nothing of the download; starts the forking sibling once the installer has arrived, when asked.
class Listener final : public selfupdate::DownloadListener {
 public:
  explicit Listener(bool fork_once_downloaded) : fork_once_downloaded_(fork_once_downloaded) {}
  void on_chunk(std::size_t, std::optional<std::uint64_t>) override {}
  void on_finished() override {
    if (fork_once_downloaded_) fork_all_along();
  }

 private:
  bool fork_once_downloaded_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return fail("usage: self_install_child <port> <authority PEM file> <key> <address> <signature> ...");
  const std::string_view port_text = argv[1];
  testing::TestOverrides overrides;
  if (std::from_chars(port_text.data(), port_text.data() + port_text.size(), overrides.content_port).ec !=
      std::errc{}) {
    return fail("bad port");
  }
  std::stringstream authority;
  authority << std::ifstream(argv[2]).rdbuf();
  overrides.extra_root_certificates = authority.str();

  const auto install_launcher = [argv](const selfupdate::ChosenInstaller& installer) {
    write_line("installing");
    if (std::getenv("QUORVANE_HOLDING_SIBLING") != nullptr) hold_the_new_program(argv[0]);
    return selfupdate::install_launcher(installer);
  };
  const selfupdate::SelfUpdater updater{
      "", argv[3], *selfupdate::parse_semantic_version("0.3.3"), selfupdate::InstallTarget::linux_elf,
      [&overrides] { return testing::build_test_http_client(overrides); }, install_launcher};
  const selfupdate::LauncherUpdate update{"0.3.3", "0.3.4", {}, {}, argv[4], argv[5]};
  setenv("QUORVANE_OLD_PID", std::to_string(getpid()).c_str(), 1);
  if (::open("/dev/null", O_RDONLY) == -1) return fail("cannot open /dev/null");
  if (const char* replacement = std::getenv("QUORVANE_PROGRAM_REPLACED_BY");
      replacement != nullptr && !replace_program(argv[0], replacement)) {
    return fail("cannot replace the program file");
  }
  Listener listener(std::getenv("QUORVANE_FORKING_SIBLING") != nullptr);
  const auto install = [&] {
    write_line("failed " + selfupdate::download_and_install(updater, update, listener).text);
  };
  if (std::getenv("QUORVANE_WITHOUT_DAC_OVERRIDE") != nullptr) {
    if (!testing::without_permission_override(install)) return fail("cannot drop the permission override");
  } else {
    install();
  }
  return 1;
}
