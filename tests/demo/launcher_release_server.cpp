// A content server that offers the launcher a newer version of itself, for the tests of its own installation
// through the real window.
//
// Usage: launcher_release_server <version> <installer file> <minisign signature file> <folder>
// Publishes the release description offering <version> with the installer and its signature, writes
// <folder>/authority.pem then <folder>/port (see demo_server_setup.h), and prints one line "request <path>" for each
// request it receives. The first download of the installer stops half-way until SIGUSR1. From then on the
// description offers the running launcher's own version, as it would once the new launcher is the current one: a
// test whose new launcher is this build's program with bytes appended, still calling itself by this version, sees
// it offered nothing after its restart. Serves until SIGINT or SIGTERM.
#include <string>
#include <string_view>
#include <thread>

#include "demo_server_setup.h"
#include "launcher_release.h"
#include "support/content_server.h"
#include "support/minisign_signer.h"

namespace {

using namespace quorvane;

constexpr std::string_view program = "launcher_release_server";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    return demo::fail(program, "usage: launcher_release_server <version> <installer> <signature file> <folder>");
  }
  const std::string version = argv[1];
  const auto installer = demo::read_file(argv[2]);
  const auto signature = demo::read_file(argv[3]);
  if (!installer || !signature) return demo::fail(program, "cannot read the installer or its signature");

  const sigset_t signals = demo::take_signals({SIGINT, SIGTERM, SIGUSR1});

  testing::ContentServer server;
  server.publish(std::string(demo::releases_path), demo::release_description(version, testing::base64(*signature)));
  server.publish(demo::installer_path(version), *installer);
  server.script(demo::installer_path(version), {testing::held_reply(*installer, installer->size() / 2)});
  if (!demo::announce(server, argv[4])) return demo::fail(program, std::string("cannot write into ") + argv[4]);

  std::jthread printer([&server](std::stop_token stopping) { demo::print_requests(server, stopping); });
  for (;;) {
    int received = 0;
    sigwait(&signals, &received);
    if (received != SIGUSR1) return 0;
    server.publish(std::string(demo::releases_path), demo::current_release_description());
    server.release_held();
  }
}
