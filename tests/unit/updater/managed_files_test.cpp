/*
 * Tests stale_managed_files, which lists the entries of formerly_managed_files that stand in a
 * client folder but that a verified manifest no longer lists. It also tests remove_stale_files,
 * which deletes such a list, and write_realmlist, which rewrites Data/frFR/realmlist.wtf. The
 * listing returns a result that tests true on success, holds LocalPath values and offers error()
 * otherwise; the tests show it only reads the folder. Names are matched regardless of letter case
 * both on disk and in the manifest, and results keep the spelling on disk. A link or an entry of
 * the wrong kind at a managed place ends the listing with a failure text.
 */
#include "updater/managed_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "built_in_settings.h"
#include "platform/files.h"
#include "support/failure_text.h"
#include "support/temp_folder.h"
#include "support/test_manifest.h"

namespace quorvane::updater {
namespace {

using testing::failure_text;
using testing::no_failure;

// A player's own files that no manifest lists: never listed as stale, never removed.
const char* const player_files[] = {"Data/patch-5.MPQ", "Interface/AddOns/Bags/Bags.lua", "WTF/Config.wtf"};

// Every file and folder below a folder, by relative path.
std::set<std::string> entries_below(const std::string& folder) {
  // Walks the folder recursively without following links to folders, collecting relative paths so
  // a whole tree can be compared before and after a call.
  std::set<std::string> entries;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    entries.insert(std::filesystem::relative(item.path(), folder).string());
  }
  return entries;
}

class ManagedFilesTest : public ::testing::Test {
 protected:
  testing::TempFolder client;
  const std::string& dir() const { return client.path(); }

  void place_player_files() const {
    for (const char* path : player_files) client.write_file(path, "mine");
  }
  void place_all_formerly_managed() const {
    for (std::string_view path : formerly_managed_files) client.write_file(path, "old");
  }
  std::vector<LocalPath> local(const std::vector<std::string>& relatives) const {
    std::vector<LocalPath> paths;
    for (const auto& relative : relatives) paths.push_back(client / relative);
    return paths;
  }
};

TEST_F(ManagedFilesTest, ListsTheFormerlyManagedFilesTheManifestNoLongerHas) {
  struct Case {
    std::string name;
    std::vector<std::string> present;
    std::vector<std::string> listed_by_manifest;
    std::vector<std::string> stale;
  };
  // Ordered as formerly_managed_files. The cases show the stale list keeps this order and holds
  // AwesomeWotlkLib.dll, Data/patch-4.MPQ and Data/frFR/patch-frFR-4.MPQ.
  const std::vector<std::string> all{formerly_managed_files.begin(), formerly_managed_files.end()};
  const Case cases[] = {
      {"none present", {}, {}, {}},
      {"all present, none listed", all, {}, all},
      {"listed in other case", all, {"data/patch-4.mpq"}, {"AwesomeWotlkLib.dll", "Data/frFR/patch-frFR-4.MPQ"}},
      {"listed in upper case", all, {"AWESOMEWOTLKLIB.DLL", "DATA/FRFR/PATCH-FRFR-4.MPQ"}, {"Data/patch-4.MPQ"}},
      {"no Data/frFR folder",
       {"AwesomeWotlkLib.dll", "Data/patch-4.MPQ"},
       {},
       {"AwesomeWotlkLib.dll", "Data/patch-4.MPQ"}},
      {"only the last", {"Data/frFR/patch-frFR-4.MPQ"}, {}, {"Data/frFR/patch-frFR-4.MPQ"}},
      // The game reads these names in any letter case, so they are stale in any case, where they stand.
      {"present in other cases",
       {"awesomewotlklib.DLL", "Data/PATCH-4.mpq", "Data/FRFR/Patch-FrFR-4.mpq"},
       {},
       {"awesomewotlklib.DLL", "Data/PATCH-4.mpq", "Data/FRFR/Patch-FrFR-4.mpq"}},
      {"present in another case, listed in a third", {"Data/PATCH-4.mpq"}, {"data/Patch-4.MPQ"}, {}},
      // The player's files stand in Data: an archive in a second spelling of that folder is not what the game
      // reads as Data/patch-4.MPQ.
      {"in a second spelling of Data", {"DATA/patch-4.MPQ"}, {}, {}},
  };
  // Each case rebuilds the game folder. The player's files are placed every time and must never
  // appear in the stale list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(client / "game");
    const std::string game = client.make_folder("game");
    for (const auto& path : c.present) client.write_file("game/" + path, "old");
    for (const char* path : player_files) client.write_file(std::string("game/") + path, "mine");
    auto manifest = testing::valid_manifest();
    // The manifest starts from testing::valid_manifest, and each case adds the paths it wants
    // listed, in whatever case the case spells them.
    for (const auto& path : c.listed_by_manifest) testing::add_file(manifest, path);

    const auto before = entries_below(game);

    const auto stale = stale_managed_files(game, testing::verified(manifest));
    ASSERT_TRUE(stale) << stale.error();
    std::vector<LocalPath> expected;
    // Expected paths are the game folder joined with the spelling as placed, for example
    // game/Data/PATCH-4.mpq.
    for (const auto& path : c.stale) expected.push_back(game + "/" + path);
    EXPECT_EQ(*stale, expected);
    EXPECT_EQ(entries_below(game), before) << "listing removes nothing and creates no folder";
  }
}

TEST_F(ManagedFilesTest, UnsafePlacesEndTheListing) {
  const std::string outside = client.make_folder("outside");
  struct Case {
    std::string name;
    std::function<void(const std::string& game)> place;
    std::string expected;  // after the client folder's path
  };
  // The "non sûr" texts name a file for the wrong kind at a file place and a folder for the wrong
  // kind at Data, with the path spelt as the failure reports it.
  const Case cases[] = {
      {"folder named AwesomeWotlkLib.dll", [&](const auto&) { client.make_folder("game/AwesomeWotlkLib.dll"); },
       "Fichier client non sûr : {}/AwesomeWotlkLib.dll"},
      {"link named AwesomeWotlkLib.dll",
       [&](const auto&) { client.make_symlink("game/AwesomeWotlkLib.dll", client.write_file("outside/x.dll", "")); },
       "Fichier client non sûr : {}/AwesomeWotlkLib.dll"},
      {"Data is a link", [&](const auto&) { client.make_symlink("game/Data", outside); },
       "Dossier client non sûr : {}/Data"},
      {"Data is a plain file", [&](const auto&) { client.write_file("game/Data", ""); },
       "Dossier client non sûr : {}/Data"},
      {"two spellings of AwesomeWotlkLib.dll, neither exact",
       [&](const auto&) {
         // Two spellings of the file, neither exact, cannot be told apart. The failure names the
         // canonical spelling, unlike the DATA link case below, which names the spelling on disk.
         client.write_file("game/AWESOMEWOTLKLIB.DLL", "old");
         client.write_file("game/awesomewotlklib.dll", "old");
       },
       "Fichier client non sûr : {}/AwesomeWotlkLib.dll"},
      {"Data is a link in another case", [&](const auto&) { client.make_symlink("game/DATA", outside); },
       "Dossier client non sûr : {}/DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(client / "game");
    const std::string game = client.make_folder("game");
    c.place(game);
    std::string expected = c.expected;
    // Puts the case's game folder path into the "{}" placeholder. The text is not a format string,
    // so a plain replace is used.
    expected.replace(expected.find("{}"), 2, game);
    EXPECT_EQ(failure_text(stale_managed_files(game, testing::verified(testing::valid_manifest()))), expected);
  }
}

TEST_F(ManagedFilesTest, InspectionFailureCarriesTheOsErrorText) {
  // Nothing checks the client folder here, so a path too long for the system reaches the inspection.
  const std::string too_long = client / std::string(4'090, 'x');
  // The 4,090-character name makes the first inspection fail. The failure names
  // AwesomeWotlkLib.dll, so the listing looks at that entry first.
  EXPECT_EQ(failure_text(stale_managed_files(too_long, testing::verified(testing::valid_manifest()))),
            "Inspection de l’ancien fichier géré " + platform::display_path(too_long + "/AwesomeWotlkLib.dll") +
                " impossible : " + platform::OsError{ENAMETOOLONG}.text());
}

TEST_F(ManagedFilesTest, RemovesTheStaleFilesAndNothingElse) {
  place_all_formerly_managed();
  place_player_files();
  const auto stale = stale_managed_files(dir(), testing::verified(testing::valid_manifest()));
  ASSERT_TRUE(stale) << stale.error();

  // The stale list from the listing is passed unchanged. Only those paths go, and the player's
  // files keep their "mine" content.
  ASSERT_EQ(failure_text(remove_stale_files(*stale)), no_failure);
  for (std::string_view path : formerly_managed_files) EXPECT_FALSE(client.exists(path)) << path;
  for (const char* path : player_files) EXPECT_EQ(client.read_file(path), "mine") << path;
  // An empty list succeeds and touches nothing.
  EXPECT_EQ(failure_text(remove_stale_files({})), no_failure);
}

TEST_F(ManagedFilesTest, FailedRemovalStopsAndLeavesTheRestInPlace) {
  place_all_formerly_managed();
  const auto stale = stale_managed_files(dir(), testing::verified(testing::valid_manifest()));
  ASSERT_TRUE(stale) << stale.error();
  // The system refuses to delete a folder as a file, whoever runs the test (root included).
  std::filesystem::remove(client / "AwesomeWotlkLib.dll");
  // The file becomes a folder after the listing, so removal meets EISDIR on the first entry of the
  // list.
  client.write_file("AwesomeWotlkLib.dll/inside", "");

  EXPECT_EQ(failure_text(remove_stale_files(*stale)), "Suppression de l’ancien fichier géré " +
                                                          client / "AwesomeWotlkLib.dll" +
                                                          " impossible : " + platform::OsError{EISDIR}.text());
  EXPECT_TRUE(client.exists("AwesomeWotlkLib.dll/inside"));
  // The entries after the failed one remain, which shows that removal stops at the first failure
  // instead of going on.
  EXPECT_TRUE(client.exists("Data/patch-4.MPQ"));
  EXPECT_TRUE(client.exists("Data/frFR/patch-frFR-4.MPQ"));
}

TEST_F(ManagedFilesTest, RealmListIsReplacedWithOneLine) {
  // The whole file is one line, set realmlist followed by the address, ending in CR LF.
  const std::string expected = "set realmlist " + std::string(settings::REALM_ADDRESS) + "\r\n";

  // Data/frFR does not exist yet, and write_realmlist creates the missing folders.
  ASSERT_EQ(failure_text(write_realmlist(dir(), settings::REALM_ADDRESS)), no_failure) << "missing folders";
  EXPECT_EQ(client.read_file("Data/frFR/realmlist.wtf"), expected);

  // Extra lines from an older file are dropped, not kept beside the new line.
  client.write_file("Data/frFR/realmlist.wtf", "set realmlist old.example\r\nset patchlist x\r\nset portal eu\r\n");
  ASSERT_EQ(failure_text(write_realmlist(dir(), settings::REALM_ADDRESS)), no_failure);
  EXPECT_EQ(client.read_file("Data/frFR/realmlist.wtf"), expected);
  EXPECT_EQ(failure_text(write_realmlist(dir(), "realm.example")), no_failure);
  EXPECT_EQ(client.read_file("Data/frFR/realmlist.wtf"), "set realmlist realm.example\r\n");
}

TEST_F(ManagedFilesTest, RealmListIsNeverWrittenThroughALink) {
  const std::string outside = client.write_file("outside/realmlist.wtf", "theirs");
  const std::string game = client.make_folder("game/Data/frFR");
  // A link at the file's own place is refused and names that path.
  client.make_symlink("game/Data/frFR/realmlist.wtf", outside);
  EXPECT_EQ(failure_text(write_realmlist(client / "game", "realm.example")),
            "Fichier client non sûr : " + game + "/realmlist.wtf");

  std::filesystem::remove_all(client / "game");
  client.make_folder("game");
  // A link in place of the Data folder is refused as a folder before any file is opened, and the
  // target file keeps "theirs".
  client.make_symlink("game/Data", client / "outside");
  EXPECT_EQ(failure_text(write_realmlist(client / "game", "realm.example")),
            "Dossier client non sûr : " + client / "game/Data");
  EXPECT_EQ(client.read_file("outside/realmlist.wtf"), "theirs");
}

}  // namespace
}  // namespace quorvane::updater
