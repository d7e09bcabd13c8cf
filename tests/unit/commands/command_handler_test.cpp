/*
 * Tests command_handler, the entry the shell calls for each page call. Names outside the command
 * set are handed back with the call untouched. choose_client_dir is answered through the shell's
 * folder dialog before the handler returns. A command whose job thread cannot start is rejected at
 * once with its breakdown record. Each test builds an App on a FakeShell, makes a call with
 * make_call and reads the answer from the slot that call's reply channel writes to.
 */
#include "commands/command_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "command_test.h"
#include "commands/replies.h"
#include "support/fake_shell.h"

namespace quorvane::commands {
namespace {

using testing::FakeShell;
using testing::make_call;

// Matching is exact: an empty name, a change of case, a trailing space or a shell plugin name is
// not a command.
TEST(CommandHandler, NamesThatAreNoCommandAreLeftToTheShell) {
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
  // None of these names opened a dialog.
  EXPECT_TRUE(shell.dialog_titles().empty());
}

// One dialog outcome, whether the page's promise resolves, and the exact JSON text the page then
// receives.
struct FolderCase {
  FolderAnswer answer;
  bool resolved;
  const char* reply;
};

// The answer is already in the slot when command_handler returns. A dialog that yields nothing
// resolves to null, and a local path or a host-less file address resolves to a path string. A file
// address with a host is rejected with an unknown-code record.
TEST(CommandHandler, ChooseClientDirAnswersBeforeReturning) {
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

// A thread start that always throws the system_error for resource_unavailable_try_again, so no job
// thread ever runs and the record quotes that error's message.
void refuse_thread(void (*)(void*), void*) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// Throws a value that is no exception, which must be reported as an unknown exception.
void refuse_thread_strangely(void (*)(void*), void*) { throw 42; }

// The two launcher update commands get a record of their own, with the launcher_update code and
// retryable set, which is built directly with write_command_error.
TEST(CommandHandler, ACommandWhoseJobCannotStartIsAnsweredWithItsBreakdownRecord) {
  const std::string unavailable = "la tâche s’est arrêtée sur une exception : Resource temporarily unavailable";
  const auto launcher_update = [](const std::string& detail) {
    return write_command_error({"launcher_update", "La mise à jour du launcher a échoué.", detail, true});
  };
  struct Case {
    const char* name;
    const char* args;
    Runtime::ThreadStart start;
    std::string reply;
  };
  const Case cases[] = {
      {"client_status", R"({"clientDir":"/jeu"})", refuse_thread,
       error_record("La vérification du client a échoué : " + unavailable)},
      {"update_client", R"({"clientDir":"/jeu","repair":false})", refuse_thread,
       error_record("Le processus de mise à jour a échoué : " + unavailable)},
      {"launch_game", R"({"clientDir":"/jeu"})", refuse_thread,
       error_record("Le processus du jeu a échoué : " + unavailable)},
      {"launcher_news", "{}", refuse_thread, error_record("La récupération des nouveautés a échoué : " + unavailable)},
      {"check_launcher_update", "{}", refuse_thread, launcher_update(unavailable)},
      {"install_launcher_update", "{}", refuse_thread, launcher_update(unavailable)},
      {"launch_game", R"({"clientDir":"/jeu"})", refuse_thread_strangely,
       error_record("Le processus du jeu a échoué : la tâche s’est arrêtée sur une exception inconnue")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeShell shell;
    App app(shell, c.start);
    // with hands the callback the guarded optional; emplace stores a pending release whose version
    // is read back after the call.
    app.pending_launcher_update.with([](auto& pending) {
      pending.emplace().version = "0.3.4";
      return true;
    });
    // Passing &app.busy lets the slot record whether Busy was held when the answer arrived, which
    // must be false here.
    auto [call, slot] = make_call(c.name, c.args, &app.busy);
    ASSERT_TRUE(command_handler(app, call));
    ASSERT_TRUE(slot->answered());
    const auto answer = slot->wait();
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->json, c.reply);
    EXPECT_FALSE(answer->busy);
    EXPECT_FALSE(app.busy.held());
    // Nothing of the job ran: the release found by the last check is still there.
    EXPECT_EQ(app.pending_launcher_update.with([](auto& pending) { return pending->version; }), "0.3.4");
    // No event reached the page either.
    EXPECT_TRUE(shell.events().empty());
  }
}

}  // namespace
}  // namespace quorvane::commands
