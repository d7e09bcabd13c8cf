// launch_game through the dispatcher, with Wow.exe a shell script run as a real child process.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command_test.h"
#include "commands/command_handler.h"
#include "support/temp_folder.h"
#include "support/working_folder.h"
#include "updater/client_folder.h"
#include "updater/vulkan_probe.h"

// environ is handed to posix_spawn, so the spawned launcher inherits this test's environment.
extern char** environ;

namespace quorvane::commands {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// The record every not-ready client gets, whatever made it not ready.
const std::string not_ready_record =
    R"({"code":"update_required","detail":"Mise à jour obligatoire avant de jouer.",)"
    R"("message":"Une nouvelle mise à jour est obligatoire avant de jouer.","retryable":true})";

// Where the graphics runtime lies: active, parked.
std::pair<bool, bool> runtime_places(const std::string& folder) {
  // Compared before and after a refused launch to show that no runtime file was moved.
  return {fs::exists(folder + "/d3d9.dll"), fs::exists(folder + "/d3d9.dll.dxvk")};
}

// Puts the runtime where the selection would move it from on this machine, so that a selection would show.
void misplace_runtime(const std::string& folder) {
  if (updater::vulkan_available()) fs::rename(folder + "/d3d9.dll", folder + "/d3d9.dll.dxvk");
}

using LaunchGame = CommandTest;

// Three ways for the game to end: an error exit status, a SIGKILL to itself, and closing its
// streams before a normal exit. Each must resolve launch_game with null after exactly game-started
// then game-exited, both with null payloads.
TEST_F(LaunchGame, EveryEndOfTheGameIsHeardTheSameWay) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"exits with an error code", "exit 3\n"},
      {"is killed", "kill -KILL $$\n"},
      {"closes its standard streams first", "exec 0<&- 1>&- 2>&-\nsleep 0.1\nexit 0\n"},
  };
  std::uint64_t sequence = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs a new script under sequence 1, 2, then 3. game.ran proves the script ran
    // before its ending.
    install(std::string("echo ran > game.ran\n") + c.script, ++sequence);
    // Counting from here separates this launch's events from those the install emitted.
    const std::size_t heard_before = shell.events().size();

    const auto answer = call("launch_game", folder_args());
    EXPECT_TRUE(answer.resolved);
    EXPECT_EQ(answer.json, "null");
    EXPECT_FALSE(answer.busy);
    EXPECT_TRUE(client.exists("game.ran"));
    const auto events = shell.events();
    ASSERT_EQ(events.size(), heard_before + 2);
    EXPECT_EQ(events[heard_before].name, "game-started");
    EXPECT_EQ(events[heard_before].payload, "null");
    // game-started is emitted while the game job holds Busy.
    EXPECT_TRUE(events[heard_before].busy);
    EXPECT_EQ(events[heard_before + 1].name, "game-exited");
    EXPECT_EQ(events[heard_before + 1].payload, "null");
    // Released by the game job before the page hears that the game has ended.
    EXPECT_FALSE(events[heard_before + 1].busy);
    fs::remove(client / "game.ran");
  }
}

// Each case installs into its own folder, misplaces the runtime, then spoils the install. The
// launch must give the not-ready record with no runtime move, no game start and no event.
TEST_F(LaunchGame, AClientThatIsNotReadyIsRefusedBeforeAnythingHappens) {
  struct Case {
    const char* name;
    std::function<void(const TempFolder&, std::uint64_t sequence)> spoil;
  };
  const Case cases[] = {
      {"out of date",
       [&](const TempFolder&, std::uint64_t sequence) { publisher.publish(client_files(waiting_game), sequence + 1); }},
      {"update interrupted",
       [](const TempFolder& folder, std::uint64_t) { folder.write_file(".velk-update/incomplete", ""); }},
      {"Wow.exe missing", [](const TempFolder& folder, std::uint64_t) { fs::remove(folder / "Wow.exe"); }},
  };
  std::uint64_t sequence = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    // Steps of two keep the next install above the out-of-date case's sequence + 1 publish:
    // install 3, then 4 is published, then the next install uses 5.
    sequence += 2;
    install_into(folder.path(), waiting_game, sequence);
    // The runtime is misplaced before spoiling, so any runtime selection made despite the refusal
    // would show in runtime_places.
    misplace_runtime(folder.path());
    c.spoil(folder, sequence);
    const auto places = runtime_places(folder.path());
    const std::size_t heard_before = shell.events().size();

    const auto answer = call("launch_game", folder_args(folder.path()));
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.json, not_ready_record);
    EXPECT_FALSE(answer.busy);
    EXPECT_EQ(runtime_places(folder.path()), places);
    EXPECT_FALSE(folder.exists("game.pid"));
    EXPECT_EQ(shell.events().size(), heard_before);
  }
}

// The client is installed and current, yet a foreign d3d9.dll blocks the graphics selection, or
// Wow.exe is left with owner read and write only, without execute. Either way, nothing starts and
// no event is sent.
TEST_F(LaunchGame, AGameThatCannotStartIsRefusedWithoutEvents) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string failure;
  };
  const Case cases[] = {
      {"unknown d3d9.dll", [&] { client.write_file("d3d9.dll", "une autre bibliothèque"); },
       "Un d3d9.dll inconnu empêche la sélection graphique automatique."},
      {"Wow.exe not runnable",
       [&] { fs::permissions(client / "Wow.exe", fs::perms::owner_read | fs::perms::owner_write); },
       "Lancement de Wow.exe impossible : Permission denied (os error 5)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    install();
    c.spoil();
    const std::size_t heard_before = shell.events().size();

    const auto answer = call("launch_game", folder_args());
    EXPECT_EQ(answer.json, error_record(c.failure));
    EXPECT_FALSE(answer.busy);
    EXPECT_FALSE(client.exists("game.pid"));
    EXPECT_EQ(shell.events().size(), heard_before);
    // Repaired by the next update.
    ASSERT_TRUE(call("update_client", update_args(true)).resolved);
  }
}

// Each folder text is refused by check_client_dir: a symlink to the real client, the client path
// with a trailing NUL, a relative name with no such folder, and an empty text. The launch must
// answer with that same refusal, start nothing and leave Busy clear.
TEST_F(LaunchGame, AFolderTextTheEngineRefusesStartsNothing) {
  install();
  const TempFolder elsewhere;
  const std::string link = elsewhere.make_symlink("lien", client.path());
  // The count constructor is needed to put a NUL inside the string; a literal would end at it.
  const std::string with_nul = client.path() + std::string(1, '\0');
  for (const std::string& folder : {link, with_nul, std::string("relatif"), std::string()}) {
    SCOPED_TRACE(folder);
    const auto refusal = updater::check_client_dir(folder);
    ASSERT_FALSE(refusal);
    const std::size_t heard_before = shell.events().size();
    const auto answer = call("launch_game", folder_args(folder));
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.json, error_record(refusal.error()));
    EXPECT_FALSE(client.exists("game.pid"));
    EXPECT_EQ(shell.events().size(), heard_before);
    EXPECT_FALSE(app.busy.held());
  }
}

// The folder is given by its name alone while the working folder is its parent. game.ran must
// appear and planted.ran must not.
TEST_F(LaunchGame, ARelativeFolderIsFoundFromTheLaunchersWorkingFolder) {
  install("echo ran > game.ran\n");
  const fs::path folder = client.path();
  // Where the game's Wow.exe would be, were its path taken from inside its own folder.
  const std::string name = folder.filename();
  client.write_file(name + "/Wow.exe", "#!/bin/sh\necho ran > planted.ran\n");
  // 0755 makes the decoy runnable, so if its path were chosen it would really run and leave
  // planted.ran.
  fs::permissions(client / (name + "/Wow.exe"), fs::perms(0755));
  {
    // The launch runs entirely while the process working folder is the client folder's parent.
    const testing::InWorkingFolder launcher(folder.parent_path());
    EXPECT_EQ(call("launch_game", folder_args(name)).json, "null");
  }
  EXPECT_TRUE(client.exists("game.ran"));
  EXPECT_FALSE(client.exists("planted.ran"));
}

// A page that answers game-exited with an operation that takes Busy, as the launcher's own update does.
class PageTakingBusyOnExit final : public Shell {
 public:
  // Takes Busy when game-exited arrives and keeps the hold in taken; every other event is ignored.
  void emit(std::string_view event, std::string_view) noexcept override {
    if (event != "game-exited") return;
    // If Busy is already held, try_take gives nothing and taken stays empty, which the test would
    // then catch.
    if (auto hold = busy->try_take()) taken.emplace(std::move(*hold));
  }
  FolderAnswer pick_folder(std::string_view) override { return {}; }

  // Set once the App exists, since that App, which owns Busy, is built with this shell.
  Busy* busy = nullptr;
  std::optional<BusyHold> taken;
};

// The game job must release Busy before emitting game-exited, so the page's take succeeds, and
// must not release it afterwards. Both the answer and launcher.busy show the page's hold.
TEST_F(LaunchGame, AnOperationStartedOnGameExitedKeepsBusy) {
  install("exit 0\n");
  PageTakingBusyOnExit page;
  App launcher(page);
  page.busy = &launcher.busy;
  auto [launch, slot] = testing::make_call("launch_game", folder_args(), &launcher.busy);
  ASSERT_TRUE(command_handler(launcher, launch));
  const auto answer = slot->wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, "null");
  EXPECT_TRUE(page.taken);
  EXPECT_TRUE(answer->busy);
  EXPECT_TRUE(launcher.busy.held());
  // page is declared before launcher and so outlives it; the hold is dropped here while
  // launcher.busy still exists.
  page.taken.reset();
}

// The process state letter of /proc/<id>/stat ('Z' for a zombie), or 0 once the process is gone.
char process_state(pid_t id) {
  // The name field is in parentheses and may contain spaces or ')', so the state is read two
  // characters after the last ')'. For example, "1234 (sh) S 1" gives 'S'.
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const auto after_name = line.rfind(')');
  // A line with nothing after the name also gives 0.
  return after_name == std::string::npos || after_name + 2 >= line.size() ? 0 : line[after_name + 2];
}

// Spawns the launcher child in its own process group and waits until the game has written its pid.
// It then kills the whole group and checks that the game still runs, is no zombie and leads its
// own session, and finally lets the game end.
TEST_F(LaunchGame, TheGameOutlivesAKilledLauncher) {
  install();
  const TempFolder scratch;
  // The child gets the server port, the path of the server's authority PEM and the client folder
  // as its arguments.
  const std::string authority = scratch.write_file("authority.pem", server.authority_pem());

  // The launcher in a process group of its own, killed whole as a closing terminal or a task manager would.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // A group id of 0 makes the child lead a new group whose id is its pid, which is the group that
  // kill(-launcher) targets.
  posix_spawnattr_setpgroup(&attributes, 0);
  const std::string port = std::to_string(server.port());
  const char* arguments[] = {QUORVANE_LAUNCHER_CHILD, port.c_str(), authority.c_str(), client.path().c_str(), nullptr};
  pid_t launcher = 0;
  ASSERT_EQ(
      posix_spawn(&launcher, QUORVANE_LAUNCHER_CHILD, nullptr, &attributes, const_cast<char**>(arguments), environ), 0);
  posix_spawnattr_destroy(&attributes);

  // game.pid is complete once it ends with the newline echo writes, so a partly written number is
  // never parsed.
  ASSERT_TRUE(eventually([&] {
    const std::string text = client.exists("game.pid") ? client.read_file("game.pid") : "";
    return text.ends_with('\n');
  }));
  const pid_t game = std::stoi(client.read_file("game.pid"));
  // A negative id sends SIGKILL to every process in the launcher's group, so the game survives
  // only if it left that group.
  ASSERT_EQ(::kill(-launcher, SIGKILL), 0);
  int status = 0;
  // Reaping the launcher leaves the game as the only process to check.
  ASSERT_EQ(::waitpid(launcher, &status, 0), launcher);
  EXPECT_TRUE(WIFSIGNALED(status));

  const char state = process_state(game);
  EXPECT_NE(state, 0);
  EXPECT_NE(state, 'Z');
  // getsid equal to the game's own id means it runs in a session it started itself.
  EXPECT_EQ(::getsid(game), game);
  // The game ends on its own once asked to.
  client.write_file("game.release", "");
  EXPECT_TRUE(eventually([&] {
    const char now = process_state(game);
    return now == 0 || now == 'Z';
  }));
}

}  // namespace
}  // namespace quorvane::commands
