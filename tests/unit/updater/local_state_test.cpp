/*
 * Tests the launcher's bookkeeping under .velk-update in a client folder: state.json through
 * write_local_state and read_local_state, the folder through ensure_state_dir, and the incomplete
 * marker through has_, write_ and remove_incomplete_marker. The fixture gives each test a fresh
 * TempFolder as the client folder. Reading turns anything other than exactly the four expected
 * values into std::nullopt. Writing and marker calls return failures whose French texts
 * failure_text compares with no_failure or an expected text. Links, folders and FIFOs standing in
 * for files, and names in other letter cases, are checked throughout.
 */
#include "updater/local_state.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "support/failure_text.h"
#include "support/temp_folder.h"
#include "unit/updater/spellings.h"

namespace quorvane::updater {
namespace {

using testing::failure_text;
using testing::no_failure;

// The one text that ensure_state_dir, write_local_state and write_incomplete_marker all give when
// .velk-update is not a real folder.
constexpr std::string_view unsafe_state_dir = "Le dossier d’état du launcher n’est pas sûr.";
// 64 characters, the length of a hexadecimal SHA-256 digest. The reader does not check the
// content, as the round trip of an empty manifest_sha256 shows.
const std::string digest(64, 'a');

// An otherwise valid state file whose members the reader must still refuse or accept.
const std::string state_json =
    fmt::format(R"({{"schema_version":1,"sequence":7,"client_version":"3.3.5a-12","manifest_sha256":"{}"}})", digest);
// The value state_json must read back as: schema_version 1, sequence 7.
const LocalState state_read{1, 7, "3.3.5a-12", digest};

// Builds the expected error text from an errno value, so assertions do not depend on the
// platform's wording.
std::string os_text(int posix_errno) { return platform::OsError{posix_errno}.text(); }

class LocalStateTest : public ::testing::Test {
 protected:
  testing::TempFolder client;
  const std::string& dir() const { return client.path(); }
  // Writes raw bytes straight to state.json without going through write_local_state, so tests can
  // plant malformed or oversized content.
  std::string write_state_file(std::string_view content) const {
    return client.write_file(".velk-update/state.json", content);
  }
};

TEST_F(LocalStateTest, WritesPrettyStateWithFinalLineFeedAndReadsItBack) {
  ASSERT_EQ(failure_text(write_local_state(dir(), {1, 42, "3.3.5a-12", digest})), no_failure);
  // The exact text pins two-space indentation, the member order schema_version, sequence,
  // client_version, manifest_sha256, and one final line feed.
  EXPECT_EQ(client.read_file(".velk-update/state.json"), fmt::format("{{\n"
                                                                     "  \"schema_version\": 1,\n"
                                                                     "  \"sequence\": 42,\n"
                                                                     "  \"client_version\": \"3.3.5a-12\",\n"
                                                                     "  \"manifest_sha256\": \"{}\"\n"
                                                                     "}}\n",
                                                                     digest));
  EXPECT_EQ(read_local_state(dir()), (LocalState{1, 42, "3.3.5a-12", digest}));

  // A later write replaces the file whole, also with a shorter text.
  const LocalState largest{4'294'967'295u, 18'446'744'073'709'551'615u, "", ""};
  // Writing a short state after the pretty one, and then the largest values (2^32-1 for
  // schema_version, 2^64-1 for sequence), checks that the file is truncated and that both widths
  // round-trip.
  ASSERT_EQ(failure_text(write_local_state(dir(), {0, 1, "x", "y"})), no_failure);
  ASSERT_EQ(failure_text(write_local_state(dir(), largest)), no_failure);
  EXPECT_EQ(read_local_state(dir()), largest);
  // Writes go through state.json.velk.part, as the failed-write test shows by name, and no part
  // file remains after a successful write.
  EXPECT_FALSE(client.exists(".velk-update/state.json.velk.part"));
}

TEST_F(LocalStateTest, ReadsOnlyExactlyALocalState) {
  const std::string bom = "\xEF\xBB\xBF";
  const LocalState version_two{2, 7, "3.3.5a-12", digest};
  struct Case {
    std::string name;
    std::string content;
    std::optional<LocalState> expected;
  };
  // The accepted cases are: members in any order, a four-element array in written order, and
  // surrounding white space. A schema_version of 2 is read as given. Refused cases include
  // unknown, repeated or missing members, negative, fractional or quoted numbers, and 4294967296,
  // which is one past the largest 32-bit value.
  const Case cases[] = {
      {"written order", state_json, state_read},
      {"other order",
       fmt::format(R"({{"manifest_sha256":"{}","client_version":"3.3.5a-12","sequence":7,"schema_version":1}})",
                   digest),
       state_read},
      {"array form", fmt::format(R"([1,7,"3.3.5a-12","{}"])", digest), state_read},
      {"white space around", " \t\r\n" + state_json + "\n\r\t ", state_read},
      {"values not checked",
       fmt::format(R"({{"schema_version":2,"sequence":7,"client_version":"3.3.5a-12",)"
                   R"("manifest_sha256":"{}"}})",
                   digest),
       version_two},
      {"extra member", state_json.substr(0, state_json.size() - 1) + R"(,"channel":"beta"})", std::nullopt},
      {"repeated member", R"({"sequence":7,)" + state_json.substr(1), std::nullopt},
      {"missing member", R"({"schema_version":1,"sequence":7,"client_version":"3.3.5a-12"})", std::nullopt},
      {"negative number", R"({"schema_version":-1,)" + state_json.substr(20), std::nullopt},
      {"fractional number", R"({"schema_version":1.0,)" + state_json.substr(20), std::nullopt},
      {"number past 32 bits", R"({"schema_version":4294967296,)" + state_json.substr(20), std::nullopt},
      {"number as text", R"({"schema_version":"1",)" + state_json.substr(20), std::nullopt},
      {"three values", R"([1,7,"3.3.5a-12"])", std::nullopt},
      {"byte-order mark", bom + state_json, std::nullopt},
      {"second value", state_json + "{}", std::nullopt},
      {"not JSON", "schema_version=1", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // The prefix {"schema_version":1, is exactly 20 characters, so substr(20) starts at "sequence"
  // and the cases above can swap in a different first member.
  ASSERT_EQ(state_json.substr(0, 20), R"({"schema_version":1,)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same state.json, so no case sees a file left over from another.
    write_state_file(c.content);
    EXPECT_EQ(read_local_state(dir()), c.expected);
  }
}

TEST_F(LocalStateTest, ReadsAtMost65536Bytes) {
  // 65,536 bytes in all, padded with spaces that count as trailing white space, are accepted. One
  // byte more makes the read fail outright, even though the JSON in it is valid.
  write_state_file(state_json + std::string(65'536 - state_json.size(), ' '));
  EXPECT_EQ(read_local_state(dir()), state_read);
  write_state_file(state_json + std::string(65'537 - state_json.size(), ' '));
  EXPECT_EQ(read_local_state(dir()), std::nullopt);
}

TEST_F(LocalStateTest, OnlyAPlainStateFileCounts) {
  EXPECT_EQ(read_local_state(dir()), std::nullopt) << "no state folder";
  client.make_folder(".velk-update");
  EXPECT_EQ(read_local_state(dir()), std::nullopt) << "no state file";

  const std::string elsewhere = client.write_file("elsewhere.json", state_json);
  client.make_symlink(".velk-update/state.json", elsewhere);
  // The link leads to a valid state file, so only the kind of the entry, not its content, can
  // explain the refusal.
  EXPECT_EQ(read_local_state(dir()), std::nullopt) << "a link, even to a valid state";

  std::filesystem::remove(client / ".velk-update/state.json");
  client.make_folder(".velk-update/state.json");
  EXPECT_EQ(read_local_state(dir()), std::nullopt) << "a folder";

  std::filesystem::remove(client / ".velk-update/state.json");
  // A FIFO has no writer here, so a plain open for reading would block; the reader has to check
  // the entry's kind before opening it.
  ASSERT_EQ(mkfifo((client / ".velk-update/state.json").c_str(), 0600), 0);
  EXPECT_EQ(read_local_state(dir()), std::nullopt) << "a FIFO, which must not be opened (opening would hang)";
}

TEST_F(LocalStateTest, RefusesAStateFolderThatIsNotARealFolderAndWritesNothing) {
  // A folder that links point into, so each case can check that nothing was written through them.
  const std::string outside = client.make_folder("outside");
  struct Case {
    std::string name;
    void (*place)(const testing::TempFolder& client, const std::string& outside);
  };
  const Case cases[] = {
      {"plain file", [](const auto& c, const auto&) { c.write_file("client/.velk-update", "mine"); }},
      {"link to a folder", [](const auto& c, const auto& o) { c.make_symlink("client/.velk-update", o); }},
      {"link in another case", [](const auto& c, const auto& o) { c.make_symlink("client/.VELK-UPDATE", o); }},
      {"two spellings, neither the launcher's",
       [](const auto& c, const auto&) {
         // Two case variants of the folder, neither spelt exactly .velk-update. No single folder
         // can be picked, so all three calls refuse.
         c.make_folder("client/.VELK-UPDATE");
         c.make_folder("client/.Velk-Update");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a newly made nested client folder, so the shared outside folder can
    // stay in place.
    std::filesystem::remove_all(client / "client");
    const std::string client_dir = client.make_folder("client");
    c.place(client, outside);
    // Records every spelling of .velk-update that stands before the calls. Comparing afterwards
    // shows that no refused call created or renamed an entry.
    const auto spellings = testing::spellings_of(client_dir, ".velk-update");

    EXPECT_EQ(failure_text(ensure_state_dir(client_dir)), unsafe_state_dir);
    EXPECT_EQ(failure_text(write_local_state(client_dir, state_read)), unsafe_state_dir);
    EXPECT_EQ(failure_text(write_incomplete_marker(client_dir, digest)), unsafe_state_dir);
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    EXPECT_EQ(testing::spellings_of(client_dir, ".velk-update"), spellings);
    // Only the plain-file case leaves a file at this path, and its bytes must be untouched.
    if (std::filesystem::is_regular_file(client / "client/.velk-update")) {
      EXPECT_EQ(client.read_file("client/.velk-update"), "mine");
    }
  }
}

TEST_F(LocalStateTest, StateFolderFailuresCarryTheOsErrorText) {
  const std::string missing_client = client / "missing";
  // ensure_state_dir creates the folder inside the given client folder but not the client folder
  // itself, so a missing client gives ENOENT.
  EXPECT_EQ(failure_text(ensure_state_dir(missing_client)),
            "Création de l’état du launcher impossible : " + os_text(ENOENT));
  const std::string too_long = client / std::string(4'096, 'x');
  // A 4,096-character name is too long for the system. write_local_state reports it under
  // "Inspection", which shows that it looks at the existing entries before writing.
  EXPECT_EQ(failure_text(write_local_state(too_long, state_read)),
            "Inspection de l’état impossible : " + os_text(ENAMETOOLONG));

  ASSERT_EQ(failure_text(ensure_state_dir(dir())), no_failure);
  EXPECT_TRUE(std::filesystem::is_directory(client / ".velk-update"));
  // Calling ensure_state_dir again on an existing folder succeeds and keeps it.
  EXPECT_EQ(failure_text(ensure_state_dir(dir())), no_failure) << "an existing folder is kept";
}

TEST_F(LocalStateTest, FailedWriteKeepsTheFormerStateFile) {
  ASSERT_EQ(failure_text(write_local_state(dir(), state_read)), no_failure);
  const std::string former = client.read_file(".velk-update/state.json");
  // A folder at the temporary path makes the new write fail before state.json is replaced, and the
  // failure names that path.
  const std::string temporary = client.make_folder(".velk-update/state.json.velk.part");

  EXPECT_EQ(failure_text(write_local_state(dir(), {1, 8, "3.3.5a-13", digest})),
            "Fichier temporaire non sûr : " + temporary);
  EXPECT_EQ(client.read_file(".velk-update/state.json"), former);
}

TEST_F(LocalStateTest, MarkerCountsByPresenceAlone) {
  EXPECT_EQ(has_incomplete_marker(dir()), false) << "no state folder";
  // The marker holds whatever text it is given, here the digest, but only its presence matters to
  // has_incomplete_marker.
  ASSERT_EQ(failure_text(write_incomplete_marker(dir(), digest)), no_failure);
  EXPECT_EQ(client.read_file(".velk-update/incomplete"), digest);
  EXPECT_EQ(has_incomplete_marker(dir()), true);

  ASSERT_EQ(failure_text(write_incomplete_marker(dir(), "")), no_failure);
  EXPECT_EQ(client.read_file(".velk-update/incomplete"), "");
  EXPECT_EQ(has_incomplete_marker(dir()), true) << "an empty marker";

  ASSERT_EQ(failure_text(remove_incomplete_marker(dir())), no_failure);
  EXPECT_FALSE(client.exists(".velk-update/incomplete"));
  EXPECT_EQ(has_incomplete_marker(dir()), false);
  // Removing a marker that is already gone is not a failure.
  EXPECT_EQ(failure_text(remove_incomplete_marker(dir())), no_failure) << "already gone";
}

TEST_F(LocalStateTest, MarkerPlaceTakenByAFolderOrLinkIsAFailure) {
  const std::string marker = client.make_folder(".velk-update/incomplete");
  client.write_file(".velk-update/incomplete/keep", "");
  // A folder at the marker's place is neither true nor false but a failure naming the path.
  EXPECT_EQ(failure_text(has_incomplete_marker(dir())), "Chemin local non sûr : " + marker);
  // The folder stays: a marker is a file, and removing one never empties a folder.
  EXPECT_EQ(failure_text(remove_incomplete_marker(dir())),
            "Suppression de l’état de mise à jour incomplète impossible : " + os_text(EISDIR));
  // The file inside the folder shows that removal did not descend into it.
  EXPECT_TRUE(client.exists(".velk-update/incomplete/keep"));

  std::filesystem::remove_all(marker);
  // A link at the marker's place, even to a plain empty file, fails with the same text as a
  // folder.
  client.make_symlink(".velk-update/incomplete", client.write_file("elsewhere", ""));
  EXPECT_EQ(failure_text(has_incomplete_marker(dir())), "Chemin local non sûr : " + marker);

  const std::string too_long = client / std::string(4'096, 'x');
  // Here the failure text uses platform::display_path for the client part, followed by the fixed
  // tail /.velk-update/incomplete.
  EXPECT_EQ(failure_text(has_incomplete_marker(too_long)),
            fmt::format("Inspection de {}/.velk-update/incomplete impossible : {}", platform::display_path(too_long),
                        os_text(ENAMETOOLONG)));
}

// --- the state folder in another letter case ---

// A client folder copied from Windows may spell the launcher's bookkeeping in any case; it is the same state,
// read and written where it stands.
TEST_F(LocalStateTest, FindsTheStateFolderAndItsFilesInAnotherCase) {
  // Everything is in upper or mixed case, and both reads go through these spellings.
  client.write_file(".VELK-UPDATE/STATE.JSON", state_json);
  client.write_file(".VELK-UPDATE/Incomplete", "");
  EXPECT_EQ(read_local_state(dir()), state_read);
  EXPECT_EQ(has_incomplete_marker(dir()), true);

  const LocalState next{1, 8, "3.3.5a-13", digest};
  ASSERT_EQ(failure_text(write_local_state(dir(), next)), no_failure);
  ASSERT_EQ(failure_text(write_incomplete_marker(dir(), digest)), no_failure);
  EXPECT_EQ(read_local_state(dir()), next);
  EXPECT_EQ(client.read_file(".VELK-UPDATE/Incomplete"), digest);
  ASSERT_EQ(failure_text(remove_incomplete_marker(dir())), no_failure);
  EXPECT_EQ(has_incomplete_marker(dir()), false);

  using names = std::vector<std::string>;
  // After writing, marking and unmarking, no lower-case twin was created: the state is kept under
  // the folder and file names found on disk.
  EXPECT_EQ(testing::spellings_of(dir(), ".velk-update"), names{".VELK-UPDATE"});
  EXPECT_EQ(testing::spellings_of(client / ".VELK-UPDATE", "state.json"), names{"STATE.JSON"});
  // The marker was removed under its own spelling, Incomplete, so no spelling of it is left.
  EXPECT_EQ(testing::spellings_of(client / ".VELK-UPDATE", "incomplete"), names{});
}

}  // namespace
}  // namespace quorvane::updater
