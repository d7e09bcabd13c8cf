/*
 * Tests command_handler through dispatcher.h with the same two checks as the command handler
 * tests. Unknown names are returned to the shell untouched. choose_client_dir is answered through
 * the fake shell's folder dialog before the handler returns.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include "support/fake_shell.h"

namespace quorvane::commands {
namespace {

using testing::FakeShell;
using testing::make_call;

// Matching is case- and space-sensitive: each of these near misses is refused and opens no dialog.
TEST(Dispatcher, NamesThatAreNoCommandAreLeftToTheShell) {
  FakeShell shell;
  App app(shell);
  for (const char* name : {"", "choose_client_Dir", "Choose_client_dir", "choose_client_dir ", "plugin:dialog|open"}) {
    SCOPED_TRACE(name);
    auto [call, slot] = make_call(name, "{}");
    EXPECT_FALSE(command_handler(app, call));
    // The call is still whole, so that the shell can answer it with its own refusal.
    EXPECT_NE(call.reply, nullptr);
    EXPECT_EQ(call.name, name);
    EXPECT_FALSE(slot->answered());
  }
  EXPECT_TRUE(shell.dialog_titles().empty());
}

// One dialog outcome, whether the page's promise resolves, and the exact JSON text the page
// receives.
struct FolderCase {
  FolderAnswer answer;
  bool resolved;
  const char* reply;
};

// Each case uses a fresh shell and App, so dialog_titles holds only the one title opened for that
// case, and the ignored clientDir of 5 causes no refusal.
TEST(Dispatcher, ChooseClientDirAnswersBeforeReturning) {
  const FolderCase cases[] = {
      {{FolderAnswer::Kind::nothing, ""}, true, "null"},
      {{FolderAnswer::Kind::local_path, "/home/joueur/Quorvane"}, true, R"("/home/joueur/Quorvane")"},
      {{FolderAnswer::Kind::local_path, "/home/\xE9t\xE9"}, true, "\"/home/\xEF\xBF\xBDt\xEF\xBF\xBD\""},
      {{FolderAnswer::Kind::file_address, "file:///srv/Mes%20Jeux"}, true, R"("/srv/Mes Jeux")"},
      {{FolderAnswer::Kind::file_address, "file://nas/partage"},
       false,
       R"({"code":"unknown","detail":"Le dossier choisi n’est pas un chemin local.","message":"Le launcher a rencontré une erreur.","retryable":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    FakeShell shell;
    shell.folder_answer = c.answer;
    App app(shell);
    // Arguments are not the dialog's business: whatever the page sends is ignored.
    auto [call, slot] = make_call("choose_client_dir", R"({"clientDir":5})");
    ASSERT_TRUE(command_handler(app, call));
    ASSERT_TRUE(slot->answered());
    EXPECT_EQ(slot->count(), 1u);
    const auto answer = slot->wait();
    EXPECT_EQ(answer->resolved, c.resolved);
    EXPECT_EQ(answer->json, c.reply);
    EXPECT_EQ(shell.dialog_titles(), std::vector<std::string>{"Choisir le dossier du client VELK"});
  }
}

}  // namespace
}  // namespace quorvane::commands
