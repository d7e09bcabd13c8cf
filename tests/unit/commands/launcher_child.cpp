// The command layer alone in a process of its own, as the launcher runs it, so that a test can kill it while the
// game it started runs: it sends launch_game for the client folder and waits to be killed.
//
// Usage: launcher_child <content server port> <authority PEM file> <client folder>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "commands/command_handler.h"
#include "commands/replies.h"
#include "support/test_http_client.h"
#include "support/fake_shell.h"
#include "support/test_content_access.h"

namespace {

int fail(std::string_view text) {
  std::fprintf(stderr, "launcher_child: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvane;
  if (argc != 4) return fail("usage: launcher_child <port> <authority PEM file> <client folder>");
  testing::TestOverrides client;
  const std::string_view port = argv[1];
  if (std::from_chars(port.data(), port.data() + port.size(), client.content_port).ec != std::errc{}) {
    return fail("bad port");
  }
  std::ifstream authority_file(argv[2], std::ios::binary);
  std::ostringstream authority;
  authority << authority_file.rdbuf();
  if (!authority_file) return fail("cannot read the authority file");
  client.extra_root_certificates = authority.str();
  testing::serve_jobs_from(std::move(client));

  testing::FakeShell shell;
  commands::App app(shell);
  auto [call, slot] =
      testing::make_call("launch_game", R"({"clientDir":)" + commands::write_json_string(argv[3]) + "}");
  if (!commands::command_handler(app, call)) return fail("launch_game is no command");
  // Answered only when the game has ended, which the test does not wait for.
  const auto answer = slot->wait(std::chrono::hours(1));
  return fail(answer ? answer->json : "no answer");
}
