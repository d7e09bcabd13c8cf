/*
 * Tests derive_client_status, which compares a client folder with a verified manifest and returns
 * a ClientStatus of state, launchability, local version and remote version. The folder's inputs
 * are the executable, the incomplete marker and the state file in the launcher's bookkeeping
 * folder. The fixture gives each test a temporary folder and a manifest, and installed() builds
 * the state a matching install records. Table-driven tests rebuild a "game" subfolder for every
 * row, so no row sees files left by the one before. Other tests cover inspect_local_client without
 * a manifest, the exact French failure texts, lookup in any letter case and the compact JSON form.
 */
#include "updater/client_status.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/failure_text.h"
#include "support/temp_folder.h"
#include "support/test_manifest.h"
#include "updater/local_state.h"

namespace quorvane::updater {
namespace {

using testing::failure_text;

// Short aliases keep each expected ClientStatus in the tables on one line.
constexpr auto install_required = ClientState::install_required;
constexpr auto update_available = ClientState::update_available;
constexpr auto incomplete = ClientState::incomplete;
constexpr auto ready = ClientState::ready;

// Only the letters a to f are raised, so a hex digest keeps its digits and changes only in case;
// the last table row uses it to show that such a digest is not taken as the manifest's.
std::string upper_hex(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - ('a' - 'A') : c);
  return text;
}

class ClientStatusTest : public ::testing::Test {
 protected:
  testing::TempFolder client;
  const VerifiedManifest manifest = testing::verified(testing::valid_manifest());

  // The state a successful synchronisation of this manifest writes.
  LocalState installed() const {
    // Positional, in the member order the tests alter one at a time: schema version 1, the
    // manifest's sequence, its client version, then its digest.
    return {1, manifest.manifest().sequence, manifest.manifest().client_version, manifest.manifest_sha256()};
  }
};

TEST_F(ClientStatusTest, ComparesTheFolderWithTheManifest) {
  const std::string remote = manifest.manifest().client_version;
  struct Case {
    std::string name;
    bool executable;
    bool marker;
    // Applied to the installed state before it is written; none writes no state file.
    std::function<void(LocalState&)> state;
    // Members in order: state, can_launch, local version, remote version, as the JSON test
    // confirms.
    ClientStatus expected;
  };
  // A no-op mutator writes the installed state unchanged; this is not the same as nullptr, which
  // writes no state file at all.
  const auto unchanged = [](LocalState&) {};
  // Only "installed" is ready and launchable. The marker yields incomplete with or without a
  // client. A readable state reports its client version even without an executable, while a schema
  // 2 state is read as no state, so its local version is absent.
  const Case cases[] = {
      {"empty folder", false, false, nullptr, {install_required, false, std::nullopt, remote}},
      {"state without executable", false, false, unchanged, {install_required, false, remote, remote}},
      {"marker alone", false, true, nullptr, {incomplete, false, std::nullopt, remote}},
      {"marker beside an installed client", true, true, unchanged, {incomplete, false, remote, remote}},
      {"executable without state", true, false, nullptr, {update_available, false, std::nullopt, remote}},
      {"installed", true, false, unchanged, {ready, true, remote, remote}},
      {"state of schema version 2",
       true,
       false,
       [](LocalState& s) { s.schema_version = 2; },
       {update_available, false, std::nullopt, remote}},
      {"older sequence",
       true,
       false,
       [](LocalState& s) { s.sequence -= 1; },
       {update_available, false, remote, remote}},
      {"other client version",
       true,
       false,
       [](LocalState& s) { s.client_version = "3.3.5a-11"; },
       {update_available, false, "3.3.5a-11", remote}},
      {"digest in upper case",
       true,
       false,
       [](LocalState& s) { s.manifest_sha256 = upper_hex(s.manifest_sha256); },
       {update_available, false, remote, remote}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous row's files; on the first pass there is nothing to remove.
    std::filesystem::remove_all(client / "game");
    const std::string dir = client.make_folder("game");
    if (c.executable) client.write_file("game/Wow.exe", "MZ");
    if (c.marker) {
      // ASSERT stops the test if the marker cannot be written, since the expected state would then
      // be meaningless.
      ASSERT_TRUE(write_incomplete_marker(dir, ""));
    }
    // An empty std::function converts to false, so nullptr rows write no state file.
    if (c.state) {
      LocalState state = installed();
      c.state(state);
      ASSERT_TRUE(write_local_state(dir, state));
    }
    const auto status = derive_client_status(dir, manifest);
    ASSERT_TRUE(status) << status.error();
    // The serialized form shows all four members of the actual status when the rows differ.
    EXPECT_EQ(*status, c.expected) << serialize_client_status(*status);
  }
}

// The state text lacks its closing brace. It is read as no recorded state rather than as an error,
// so the executable alone gives update_available with no local version.
TEST_F(ClientStatusTest, MalformedStateFileIsNoInstallation) {
  client.write_file("Wow.exe", "MZ");
  client.write_file(".velk-update/state.json", "{\"schema_version\":1");
  const auto status = derive_client_status(client.path(), manifest);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (ClientStatus{update_available, false, std::nullopt, manifest.manifest().client_version}));
}

// With no manifest there is no remote version, so an executable alone counts as ready and
// launchable, and update_available cannot occur.
TEST_F(ClientStatusTest, FolderAloneNeverTellsAnUpdate) {
  struct Case {
    std::string name;
    bool executable;
    bool marker;
    ClientStatus expected;
  };
  const Case cases[] = {
      {"empty folder", false, false, {install_required, false, std::nullopt, std::nullopt}},
      {"executable without state", true, false, {ready, true, std::nullopt, std::nullopt}},
      {"executable and marker", true, true, {incomplete, false, std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(client / "game");
    const std::string dir = client.make_folder("game");
    if (c.executable) client.write_file("game/Wow.exe", "MZ");
    // Written by path rather than through write_incomplete_marker, which fixes where the marker
    // must lie.
    if (c.marker) client.write_file("game/.velk-update/incomplete", "");
    const auto status = inspect_local_client(dir);
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(*status, c.expected) << serialize_client_status(*status);
  }
}

// Each row builds its place from scratch after dir is removed, so "missing client folder" needs no
// setup. Each row then expects the exact French failure text.
TEST_F(ClientStatusTest, UnsafeOrMissingPlacesFail) {
  const std::string dir = client / "game";
  struct Case {
    std::string name;
    std::function<void()> place;
    std::string expected;
  };
  const Case cases[] = {
      {"missing client folder", [] {}, "Dossier du client inaccessible : " + platform::OsError{ENOENT}.text()},
      {"client folder is a link", [&] { client.make_symlink("game", client.make_folder("real")); },
       "Le dossier du client ne doit pas être un lien."},
      {"folder named Wow.exe", [&] { client.make_folder("game/Wow.exe"); },
       "Fichier client non sûr : " + dir + "/Wow.exe"},
      {"Wow.exe is a link", [&] { client.make_symlink("game/Wow.exe", client.write_file("Wow.exe", "MZ")); },
       "Fichier client non sûr : " + dir + "/Wow.exe"},
      {"folder named incomplete", [&] { client.make_folder("game/.velk-update/incomplete"); },
       "Chemin local non sûr : " + dir + "/.velk-update/incomplete"},
      {"two spellings of Wow.exe, neither exact",
       [&] {
         // Neither spelling is exactly Wow.exe and there are two of them. The lookup refuses
         // rather than choosing one, and the failure names the path in its canonical spelling.
         client.write_file("game/WOW.EXE", "MZ");
         client.write_file("game/wow.exe", "MZ");
       },
       "Fichier client non sûr : " + dir + "/Wow.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    // In the link cases the targets lie outside "game" (its sibling "real", or Wow.exe at the
    // temporary root).
    c.place();
    EXPECT_EQ(failure_text(derive_client_status(dir, manifest)), c.expected);
  }
}

// A client copied from Windows may spell the executable and the launcher's bookkeeping in any letter case.
TEST_F(ClientStatusTest, ReadsTheFolderInAnyLetterCase) {
  struct Case {
    std::string name;
    const char* executable;
    const char* state_folder;
    const char* marker;  // nullptr: none
    ClientState expected;
  };
  const Case cases[] = {
      {"installed", "WOW.EXE", ".VELK-UPDATE", nullptr, ready},
      {"interrupted", "wow.exe", ".Velk-Update", "INCOMPLETE", incomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(client / "game");
    const std::string dir = client.make_folder("game");
    // The state is written in its usual spelling first, then both the file and its folder are
    // renamed to another case. Only a lookup that ignores case can still find them.
    client.write_file(std::string("game/") + c.executable, "MZ");
    ASSERT_TRUE(write_local_state(dir, installed()));
    std::filesystem::rename(client / "game/.velk-update/state.json", client / "game/.velk-update/STATE.JSON");
    std::filesystem::rename(client / "game/.velk-update", client / (std::string("game/") + c.state_folder));
    if (c.marker) client.write_file(fmt::format("game/{}/{}", c.state_folder, c.marker), "");

    const auto status = derive_client_status(dir, manifest);
    ASSERT_TRUE(status) << status.error();
    const auto remote = manifest.manifest().client_version;
    // The local version can only come from the renamed state file, which shows it was read;
    // can_launch is expected only for ready.
    EXPECT_EQ(*status, (ClientStatus{c.expected, c.expected == ready, remote, remote}));
  }
}

// Output has no spaces and keeps the member order state, can_launch, local_version,
// remote_version. Absent versions become null, and quotes and backslashes are escaped.
// serialize_client_state gives the state name alone as a JSON string.
TEST(ClientStatusJson, CompactWithMembersInOrder) {
  struct Case {
    ClientStatus status;
    std::string json;
  };
  const Case cases[] = {
      {{ClientState::install_required, false, std::nullopt, "3.3.5a-12"},
       R"({"state":"install_required","can_launch":false,"local_version":null,"remote_version":"3.3.5a-12"})"},
      {{ClientState::update_available, false, "3.3.5a-11", "3.3.5a-12"},
       R"({"state":"update_available","can_launch":false,"local_version":"3.3.5a-11","remote_version":"3.3.5a-12"})"},
      {{ClientState::incomplete, false, "a\"b\\c", std::nullopt},
       R"({"state":"incomplete","can_launch":false,"local_version":"a\"b\\c","remote_version":null})"},
      {{ClientState::ready, true, "1", "1"},
       R"({"state":"ready","can_launch":true,"local_version":"1","remote_version":"1"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(serialize_client_status(c.status), c.json);

  EXPECT_EQ(serialize_client_state(ClientState::install_required), R"("install_required")");
  EXPECT_EQ(serialize_client_state(ClientState::update_available), R"("update_available")");
  EXPECT_EQ(serialize_client_state(ClientState::incomplete), R"("incomplete")");
  EXPECT_EQ(serialize_client_state(ClientState::ready), R"("ready")");
}

}  // namespace
}  // namespace quorvane::updater
