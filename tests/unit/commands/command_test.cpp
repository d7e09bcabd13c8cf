/*
 * Implements the CommandTest fixture and the helpers the command tests share. client_files adapts
 * the required client file set so that Wow.exe runs a given script. send and call push a call
 * through command_handler and wait on its slot, and the argument builders write the JSON the
 * commands parse. The constructor links the fake shell to Busy and serves jobs from the test
 * server before any test body runs.
 */
#include "command_test.h"

#include <chrono>
#include <thread>

#include "commands/command_handler.h"
#include "commands/replies.h"
#include "support/test_content_access.h"
#include "updater/errors.h"

namespace quorvane::commands {

// Only the entry whose path is exactly Wow.exe is changed; the shebang makes it run as a shell
// script.
std::vector<testing::ClientFile> client_files(std::string_view game_script) {
  auto files = testing::required_client_files();
  for (auto& file : files) {
    if (file.path == "Wow.exe") file.content = "#!/bin/sh\n" + std::string(game_script);
  }
  return files;
}

updater::NewsFeed sample_news() {
  return {1,
          "2026-09-04",
          {"Nouvelle saison", "L’éveil des anciens", "Trois nouveaux donjons vous attendent.", "Jouer maintenant"},
          {{"saison-2", "ÉVÉNEMENT", "La saison 2 commence", "Les portes s’ouvrent jeudi.", "2026-09-03"}}};
}

// The condition is checked before the deadline, so one that already holds returns at once without
// sleeping.
bool eventually(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

CommandTest::CommandTest() {
  shell.watch_busy(app.busy);
  testing::serve_jobs_from(server);
}

// If the dispatcher leaves the call to the shell, EXPECT_TRUE records a failure, but the slot is
// still returned even though the dispatcher never answers it.
std::shared_ptr<testing::AnswerSlot> CommandTest::send(std::string name, std::string args_json) {
  auto [call, slot] = testing::make_call(std::move(name), std::move(args_json), &app.busy);
  EXPECT_TRUE(command_handler(app, call));
  return slot;
}

testing::Answer CommandTest::call(std::string name, std::string args_json) {
  const auto answer = send(std::move(name), std::move(args_json))->wait();
  // An empty answer counts as a test failure and yields a default Answer, so the caller carries on
  // and fails on its own checks.
  if (!answer) {
    ADD_FAILURE() << "no answer";
    return {};
  }
  return *answer;
}

std::string CommandTest::folder_args(const std::string& folder) {
  // The folder goes through write_json_string rather than being pasted between quotes, so any
  // folder text, a NUL included, is given to the command as one JSON string.
  return R"({"clientDir":)" + write_json_string(folder) + "}";
}

std::string CommandTest::update_args(const std::string& folder, bool repair) {
  return R"({"clientDir":)" + write_json_string(folder) + R"(,"repair":)" + (repair ? "true" : "false") + "}";
}

void CommandTest::install_into(const std::string& folder, std::string_view game_script, std::uint64_t sequence) {
  publisher.publish(client_files(game_script), sequence);
  const auto answer = call("update_client", update_args(folder, false));
  // ASSERT_TRUE in a helper returns only from the helper, so the calling test goes on after a
  // failed install.
  ASSERT_TRUE(answer.resolved) << answer.json;
}

std::vector<std::string> CommandTest::event_names() const {
  std::vector<std::string> names;
  for (const auto& event : shell.events()) names.push_back(event.name);
  return names;
}

std::string error_record(std::string failure_text) {
  // Builds the expected record through updater::classify_error and write_command_error, so tests
  // follow their classification instead of restating codes and messages.
  return write_command_error(updater::classify_error(std::move(failure_text)));
}

}  // namespace quorvane::commands
