/*
 * Tests game_executable, which takes a client folder and returns either the path of its game
 * executable or a failure whose French text testing::failure_text extracts for comparison. Each
 * case builds its own TempFolder, lays out files, calls game_executable once and checks the
 * result. The cases show three things. The incomplete marker under .velk-update overrides a
 * present executable. An absent executable has its own text. A folder or link where a file is
 * expected gives a "non sûr" text naming that path, and the client folder itself is checked before
 * anything inside it.
 */
#include "updater/launch_check.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "platform/os_error.h"
#include "support/failure_text.h"
#include "support/temp_folder.h"

namespace quorvane::updater {
namespace {

const std::string incomplete_text = "La mise à jour du client est incomplète. Relance-la avant de jouer.";
const std::string missing_text = "Wow.exe est absent. Lance d’abord la mise à jour.";

TEST(GameExecutable, NamesWowExeOnlyWhenTheClientCanRun) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempFolder&)> prepare;
    std::function<std::string(const testing::TempFolder&)> failure;  // empty: the path of Wow.exe
  };
  // Builds a failure callable that ignores the folder. Other cases need the folder because their
  // texts name a path inside a TempFolder that exists only once the loop makes it.
  const auto fixed = [](std::string text) { return [text](const testing::TempFolder&) { return text; }; };
  const Case cases[] = {
      {"ready", [](const auto& client) { client.write_file("Wow.exe", "MZ"); }, {}},
      {"empty executable", [](const auto& client) { client.write_file("Wow.exe", ""); }, {}},
      {"marker and executable",
       [](const auto& client) {
         client.write_file("Wow.exe", "MZ");
         client.write_file(".velk-update/incomplete", "");
       },
       fixed(incomplete_text)},
      {"marker without executable", [](const auto& client) { client.write_file(".velk-update/incomplete", ""); },
       fixed(incomplete_text)},
      {"no executable", [](const auto& client) { client.write_file("wow.exe.bak", "MZ"); }, fixed(missing_text)},
      {"state folder without marker",
       [](const auto& client) {
         client.write_file(".velk-update/state.json", "{}");
         client.write_file("Wow.exe", "MZ");
       },
       {}},
      {"marker is a folder",
       [](const auto& client) {
         client.make_folder(".velk-update/incomplete");
         client.write_file("Wow.exe", "MZ");
       },
       [](const auto& client) { return fmt::format("Chemin local non sûr : {}", client / ".velk-update/incomplete"); }},
      {"executable is a folder", [](const auto& client) { client.make_folder("Wow.exe"); },
       [](const auto& client) { return fmt::format("Fichier client non sûr : {}", client / "Wow.exe"); }},
      {"executable is a link",
       [](const auto& client) {
         const std::string target = client.write_file("Other/Wow.exe", "MZ");
         client.make_symlink("Wow.exe", target);
       },
       [](const auto& client) { return fmt::format("Fichier client non sûr : {}", client / "Wow.exe"); }},
  };
  for (const auto& c : cases) {
    // A fresh folder per case, so files laid out by one case never reach the next.
    const testing::TempFolder client;
    c.prepare(client);
    const auto executable = game_executable(client.path());
    // A default-constructed std::function tests false, so cases written with {} take the success
    // branch and expect the path of Wow.exe.
    if (c.failure) {
      EXPECT_EQ(testing::failure_text(executable), c.failure(client)) << c.name;
    } else {
      EXPECT_EQ(executable, client / "Wow.exe") << c.name;
    }
  }
}

TEST(GameExecutable, ChecksTheClientFolderFirst) {
  const testing::TempFolder outer;
  const std::string real = outer.make_folder("client");
  outer.write_file("client/Wow.exe", "MZ");
  // The link leads to a real client holding a valid Wow.exe and is still refused, so the check
  // looks at the given folder path itself, not at what it leads to.
  EXPECT_EQ(testing::failure_text(game_executable(outer.make_symlink("link", real))),
            "Le dossier du client ne doit pas être un lien.");
  // A folder that does not exist fails with the system's text for ENOENT, as
  // platform::os_error_text renders it.
  EXPECT_EQ(testing::failure_text(game_executable(outer / "absent")),
            fmt::format("Dossier du client inaccessible : {}", platform::os_error_text(ENOENT)));
}

// The game's executable and the marker may be spelt in any letter case; the path given is the one that stands.
TEST(GameExecutable, FindsTheExecutableAndTheMarkerInAnyLetterCase) {
  const testing::TempFolder client;
  client.write_file("WOW.EXE", "MZ");
  // The returned path keeps the spelling found on disk, not "Wow.exe".
  EXPECT_EQ(game_executable(client.path()), client / "WOW.EXE");
  client.write_file(".Velk-Update/INCOMPLETE", "");
  // A marker in mixed case, inside a mixed-case state folder, still blocks the launch.
  EXPECT_EQ(testing::failure_text(game_executable(client.path())), incomplete_text);
}

}  // namespace
}  // namespace quorvane::updater
