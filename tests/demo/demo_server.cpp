// The demo's content server: the publication of demo_publication.h, signed with the demo key, and a release
// description that offers no newer launcher, over HTTPS on loopback until it is interrupted.
//
// Usage: demo_server <32-byte key seed file> <folder> [number of small files added to the client]
// Writes <folder>/manifest.json (the manifest as published, for checking an installed folder),
// <folder>/authority.pem (the authority to trust, made for this run), then <folder>/port (the local port of the
// content host), and serves until SIGINT or SIGTERM, printing one line "request <path>" for each request.
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "demo_publication.h"
#include "demo_server_setup.h"
#include "json/writer.h"
#include "launcher_release.h"
#include "support/content_server.h"
#include "support/publisher.h"
#include "support/test_signer.h"
#include "updater/sha256.h"

namespace {

using namespace quorvane;

constexpr std::string_view program = "demo_server";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return demo::fail(program, "usage: demo_server <key seed file> <folder> [small files]");
  std::size_t small_files = 0;
  if (argc == 4) {
    const std::string_view count = argv[3];
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), small_files);
    if (error != std::errc{} || end != count.data() + count.size()) {
      return demo::fail(program, "not a number of files: " + std::string(count));
    }
  }
  const auto seed_bytes = demo::read_file(argv[1]);
  std::array<std::uint8_t, 32> seed{};
  if (!seed_bytes || seed_bytes->size() != seed.size()) {
    return demo::fail(program, "the key seed file must hold exactly 32 bytes");
  }
  std::copy(seed_bytes->begin(), seed_bytes->end(), seed.begin());

  const sigset_t stop = demo::take_signals({SIGINT, SIGTERM});

  testing::ContentServer server;
  testing::Publisher publisher(server, testing::TestSigner(seed));
  const auto files = demo::demo_client(small_files);
  std::string slow_object;
  for (const auto& file : files) {
    if (file.path != demo::slow_file) continue;
    // Half of it at once, the rest a few seconds later: long enough to see the progress.
    slow_object = testing::object_path(updater::sha256_hex(file.content));
    server.script(slow_object, {testing::held_reply(file.content, file.content.size() / 2)});
  }
  const updater::Manifest manifest = publisher.publish(files);
  publisher.publish_news(demo::demo_news());
  server.publish(std::string(demo::releases_path), demo::current_release_description());

  const std::string folder = argv[2];
  if (!demo::write_file(folder + "/manifest.json", json::write_compact(manifest)) || !demo::announce(server, folder)) {
    return demo::fail(program, "cannot write into " + folder);
  }
  std::printf("demo content server on 127.0.0.1:%u\n", server.port());
  std::fflush(stdout);
  std::jthread printer([&server](std::stop_token stopping) { demo::print_requests(server, stopping); });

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
