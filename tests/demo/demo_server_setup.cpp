/*
 * Small helpers for the demo server's main: error reporting, whole-file I/O, and announcing the
 * server's authority and port in a folder. They also echo requests while a stop token allows and
 * block signals so they can be waited on.
 */
#include "demo_server_setup.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

namespace quorvane::demo {

int fail(std::string_view program, std::string_view text) {
  // The precision form prints a string_view, which need not end in a null character.
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(), static_cast<int>(text.size()),
               text.data());
  return 1;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return content;
}

bool write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out.flush());
}

bool announce(const testing::ContentServer& server, const std::string& folder) {
  // The port file is written last, and not at all if the authority fails, so a reader that waits
  // for it finds the authority already there.
  return write_file(folder + "/authority.pem", server.authority_pem()) &&
         write_file(folder + "/port", std::to_string(server.port()) + "\n");
}

void print_requests(const testing::ContentServer& server, std::stop_token stopping) {
  std::size_t printed = 0;
  while (!stopping.stop_requested()) {
    const auto requests = server.requests();
    // Lines are written whole and at once, so that the reader takes each as it comes.
    for (; printed < requests.size(); ++printed) {
      std::printf("request %s\n", requests[printed].path.c_str());
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

sigset_t take_signals(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : signals) sigaddset(&set, signal);
  // Threads started afterwards inherit this mask, so call it before creating any; the signals then
  // stay pending for sigwait instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

}  // namespace quorvane::demo
