// The demo's content server: the publication of demo_publication.h over HTTPS on loopback, signed with the demo
// key, until it is interrupted.
//
// Usage: demo_server <32-byte key seed file> <folder>
// Writes <folder>/manifest.json (the manifest as published, for checking an installed folder),
// <folder>/authority.pem (the authority to trust, made for this run), then <folder>/port (the local port of the
// content host), and serves until SIGINT or SIGTERM.
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include "demo_publication.h"
#include "json/writer.h"
#include "support/content_server.h"
#include "support/publisher.h"
#include "support/test_signer.h"
#include "updater/sha256.h"

namespace {

using namespace quorvane;

int fail(std::string_view text) {
  std::fprintf(stderr, "demo_server: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

bool write_file(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: demo_server <key seed file> <folder>");
  std::ifstream seed_file(argv[1], std::ios::binary);
  const std::string seed_bytes{std::istreambuf_iterator<char>(seed_file), std::istreambuf_iterator<char>()};
  std::array<std::uint8_t, 32> seed{};
  if (seed_bytes.size() != seed.size()) return fail("the key seed file must hold exactly 32 bytes");
  std::copy(seed_bytes.begin(), seed_bytes.end(), seed.begin());

  // Blocked before any thread starts, so that only sigwait below receives them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  testing::ContentServer server;
  testing::Publisher publisher(server, testing::TestSigner(seed));
  const auto files = demo::demo_client();
  std::string slow_object;
  for (const auto& file : files) {
    if (file.path != demo::slow_file) continue;
    // Half of it at once, the rest a few seconds later: long enough to see the progress.
    slow_object = testing::object_path(updater::sha256_hex(file.content));
    server.script(slow_object, {testing::held_reply(file.content, file.content.size() / 2)});
  }
  const updater::Manifest manifest = publisher.publish(files);
  publisher.publish_news(demo::demo_news());
  server.publish(std::string(demo::releases_path), demo::demo_release_description(QUORVANE_VERSION));

  const std::string folder = argv[2];
  if (!write_file(folder + "/manifest.json", json::write_compact(manifest)) ||
      !write_file(folder + "/authority.pem", server.authority_pem()) ||
      !write_file(folder + "/port", std::to_string(server.port()) + "\n")) {
    return fail("cannot write into " + folder);
  }
  std::printf("demo content server on 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);

  std::jthread pacer([&server, &slow_object](std::stop_token stopping) {
    const auto pause = [&](int ticks) {
      for (int i = 0; i < ticks && !stopping.stop_requested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    };
    while (!stopping.stop_requested() && server.request_count(slow_object) == 0) pause(1);
    pause(60);
    server.release_held();
  });
  int received = 0;
  sigwait(&stop, &received);
  pacer.request_stop();
  return 0;
}
