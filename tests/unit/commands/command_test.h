#pragma once

// A launcher without a window for the command tests: the command layer with a fake shell recording events and
// answers, jobs served by a test HTTPS content server, and a client folder. The published client's Wow.exe is a
// shell script, so that the game really runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/app.h"
#include "support/content_server.h"
#include "support/fake_shell.h"
#include "support/publisher.h"
#include "support/temp_folder.h"
#include "updater/news.h"

namespace quorvane::commands {

// A game that writes its process id to game.pid, then runs until the test creates game.release in its folder.
inline constexpr std::string_view waiting_game =
    "echo $$ > game.pid\nwhile [ ! -e game.release ]; do sleep 0.02; done\n";

// Every file the manifest must list; Wow.exe is a shell script with this body.
std::vector<testing::ClientFile> client_files(std::string_view game_script);

// A feed that passes every check.
updater::NewsFeed sample_news();

// Waits for the condition, giving up after a minute so that a broken test ends.
[[nodiscard]] bool eventually(const std::function<bool()>& condition);

class CommandTest : public ::testing::Test {
 protected:
  CommandTest();

  // Sends the call through the dispatcher; the answer lands in the slot, with whether Busy stood at that moment.
  std::shared_ptr<testing::AnswerSlot> send(std::string name, std::string args_json);
  // Sends the call and waits for its answer.
  testing::Answer call(std::string name, std::string args_json);

  // {"clientDir": the folder}, and "repair" for an update; the client folder unless another is named.
  std::string folder_args() const { return folder_args(client.path()); }
  std::string update_args(bool repair) const { return update_args(client.path(), repair); }
  static std::string folder_args(const std::string& folder);
  static std::string update_args(const std::string& folder, bool repair);

  // Publishes the client under this sequence and installs it in the folder through update_client.
  void install(std::string_view game_script = waiting_game, std::uint64_t sequence = 1) {
    install_into(client.path(), game_script, sequence);
  }
  void install_into(const std::string& folder, std::string_view game_script, std::uint64_t sequence);
  // Names of the events the page heard, in order.
  std::vector<std::string> event_names() const;

  testing::ContentServer server;
  testing::Publisher publisher{server};
  testing::TempFolder client;
  testing::FakeShell shell;
  // Last, so that it goes first: its runtime waits for the jobs that still use everything above.
  App app{shell};
};

// The error record the page receives for a failure text.
std::string error_record(std::string failure_text);

}  // namespace quorvane::commands
