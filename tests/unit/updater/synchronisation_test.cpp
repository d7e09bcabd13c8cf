/*
 * Checks how the updater brings a client folder to a published manifest and what it reports on the
 * way. The SyncClient fixture builds a content server, a publisher that places a manifest's
 * objects on it, a temporary client folder, an HTTP client bound to that server, a sink that
 * records every progress event and a sleeper that records pauses instead of waiting. Each run goes
 * through sync_client with a verified manifest, and the tests judge it by failure text, summary,
 * emitted JSON payloads, server requests and snapshots of the folder. The marker file is written
 * before a run changes the folder, and must be gone after a finished run, along with a fresh state
 * file and realm list.
 */
#include "updater/synchronisation.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "support/content_server.h"
#include "support/failure_text.h"
#include "support/file_rights.h"
#include "support/publisher.h"
#include "support/temp_folder.h"
#include "support/test_manifest.h"
#include "unit/updater/spellings.h"
#include "updater/client_status.h"
#include "updater/errors.h"
#include "updater/graphics_runtime.h"
#include "updater/local_state.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing::ClientFile;
using testing::ContentServer;
using testing::failure_text;
using testing::no_failure;
using testing::object_path;

// Realm address every run gets unless a case overrides it; expect_finished wants the realm list to
// read "set realmlist " followed by it and CRLF.
constexpr std::string_view realm = "logon.quorvane.example";
// Largest 64-bit value, used to push byte sums to the edge of overflow and saturation.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
// Relative path of the marker; tests read it for the verified manifest's digest after a failed run
// and expect it absent after a finished one.
const std::string marker = ".velk-update/incomplete";

// Keeps every event as the page would receive it, and lets a test act on the folder when one arrives.
class RecordingSink final : public EventSink {
 public:
  // Records name and payload in arrival order, then calls on_event if set, so a test can change
  // the folder at the very moment a given event is emitted.
  void emit(std::string_view event, std::string_view payload) noexcept override {
    names.emplace_back(event);
    payloads.emplace_back(payload);
    if (on_event) on_event(payload);
  }

  // names and payloads stay index-aligned: entry i of each comes from the same emit call.
  std::vector<std::string> names;
  std::vector<std::string> payloads;
  // Empty by default, in which case emit only records.
  std::function<void(std::string_view payload)> on_event;

  // Relies on message being the first JSON member, which ProgressJson checks.
  std::size_t count_starting_with(std::string_view prefix) const {
    // The doubled braces are fmt escapes for a literal brace: prefix "Vérification de " gives
    // {"message":"Vérification de as the text each payload must start with.
    const std::string json_prefix = fmt::format("{{\"message\":\"{}", prefix);
    return static_cast<std::size_t>(std::count_if(payloads.begin(), payloads.end(),
                                                  [&](const std::string& p) { return p.starts_with(json_prefix); }));
  }
};

// Every file, folder and link below the client folder, with the files' bytes: what a run changed, exactly.
std::map<std::string, std::string> snapshot(const testing::TempFolder& folder) {
  // A sorted map, so two snapshots are equal only when the same relative paths hold the same
  // contents, and iteration yields names in order.
  std::map<std::string, std::string> entries;
  // Directory links are not followed by default, so a link is recorded by its target text instead
  // of being walked into.
  for (const auto& item : fs::recursive_directory_iterator(folder.path())) {
    const std::string relative = fs::relative(item.path(), folder.path()).string();
    // Tested before is_directory, which would follow a link to a folder and report it as a folder.
    if (item.is_symlink()) {
      entries[relative] = "<link to " + fs::read_symlink(item.path()).string() + ">";
    } else if (item.is_directory()) {
      entries[relative] = "<folder>";
    } else {
      entries[relative] = folder.read_file(relative);
    }
  }
  return entries;
}

// Files of a player that no manifest lists; a run must never touch them.
const std::vector<ClientFile> player_files{
    {"WTF/Config.wtf", "SET gxWindow \"1\"\r\n"},
    {"Interface/AddOns/Bags/Bags.lua", "-- the player's own add-on\n"},
    {"Screenshots/WoWScrnShot_0101.jpg", std::string("\xff\xd8\xff\xe0\0\x10JFIF", 10)},
};

// Exact-path search; the throw makes a mistyped path fail the test instead of comparing against
// nothing.
std::string content_of(const std::vector<ClientFile>& files, std::string_view path) {
  for (const auto& file : files) {
    if (file.path == path) return file.content;
  }
  throw std::logic_error("no such client file: " + std::string(path));
}

// A published client on the test content server and a client folder to bring to it.
class SyncClient : public ::testing::Test {
 protected:
  // Members initialise in declaration order, so server exists before publisher and client are
  // built from it.
  ContentServer server;
  testing::Publisher publisher{server};
  testing::TempFolder folder;
  // make_client throws when the test HTTP client cannot be built, which fails the test before any
  // run.
  http::HttpClient client = make_client(server);
  RecordingSink events;
  // Each pause a run asks for, in order; the retry case expects exactly one of 500 ms.
  std::vector<milliseconds> pauses;
  // Records instead of sleeping, so retries cost no real time.
  Sleeper note_pause = [this](milliseconds pause) { pauses.push_back(pause); };

  static http::HttpClient make_client(const ContentServer& server) {
    auto built = testing::test_http_client(server);
    if (!built) throw std::runtime_error(built.error());
    return std::move(*built);
  }

  // Every run shares the fixture's client, folder, sink and sleeper; repair defaults to off and
  // the realm address to realm.
  Result<UpdateSummary> run(const Manifest& manifest, bool repair = false, std::string_view realm_address = realm) {
    return sync_client(client, folder.path(), testing::verified(manifest), realm_address, repair, events, note_pause);
  }

  // Empties the client folder but keeps the folder itself, so a loop can reuse it for each case.
  void empty_folder() const {
    for (const auto& item : fs::directory_iterator(folder.path())) fs::remove_all(item.path());
  }

  // Writes each file at exactly the path given, which lets tests install spellings other than the
  // manifest's.
  void install(const std::vector<ClientFile>& files) const {
    for (const auto& file : files) folder.write_file(file.path, file.content);
  }

  // The ASSERT here returns only from this helper on failure, not from the calling test; the state
  // names the manifest's sequence, version and verified digest under the chosen schema version.
  void record_state(const Manifest& manifest, std::uint32_t schema_version = 1) const {
    ASSERT_TRUE(write_local_state(folder.path(), {schema_version, manifest.sequence, manifest.client_version,
                                                  testing::verified(manifest).manifest_sha256()}));
  }

  // Counts requests for the object addressed by that file's SHA-256, to see whether this one file
  // was fetched.
  std::size_t object_requests(const std::vector<ClientFile>& files, std::string_view path) const {
    return server.request_count(object_path(sha256_hex(content_of(files, path))));
  }

  // A client file as the game reads it: a run writes each name in the one spelling that stands for it, which
  // need not be the manifest's.
  std::string read_as_the_game(std::string_view path) const {
    // Resolves each part of the path ignoring ASCII case, taking the exact spelling when it
    // exists, else the single other one.
    const auto found = testing::found_as_the_game(folder.path(), path);
    // Returned instead of content so a failed expectation shows why the file could not be read.
    if (!found) return "<found nowhere, or spelled several other ways>";
    // found starts with the folder path, so it is made relative again for read_file.
    return folder.read_file(fs::relative(*found, folder.path()).string());
  }

  // Reads through the game's view, so a file stored in another letter case still counts as
  // installed; the failure names the path.
  void expect_installed(const std::vector<ClientFile>& files) const {
    for (const auto& file : files) EXPECT_EQ(read_as_the_game(file.path), file.content) << file.path;
  }

  // Schema 1 is expected even after a state of another schema was recorded, so a finished run
  // rewrites the state file in its own schema.
  void expect_finished(const Manifest& manifest) const {
    EXPECT_EQ(read_as_the_game("Data/frFR/realmlist.wtf"), fmt::format("set realmlist {}\r\n", realm));
    const LocalState expected{1, manifest.sequence, manifest.client_version,
                              testing::verified(manifest).manifest_sha256()};
    EXPECT_EQ(read_local_state(folder.path()), expected);
    EXPECT_FALSE(folder.exists(marker));
  }
};

// Empty queue gives 0; u64_max − 1 plus 1 lands exactly on u64_max; u64_max plus 1 overflows; in
// 1, u64_max, 0 the overflow already happened, and the trailing zero does not undo it.
TEST(TotalDownloadSize, SumsTheQueueAndRefusesAnOverflow) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    Result<std::uint64_t> expected;
  };
  const std::vector<Case> cases{
      {{}, 0},
      {{5, 0, 7}, 12},
      {{u64_max - 1, 1}, u64_max},
      {{u64_max, 1}, std::unexpected("La taille des téléchargements déborde.")},
      {{1, u64_max, 0}, std::unexpected("La taille des téléchargements déborde.")},
  };
  for (const auto& c : cases) {
    std::vector<FileEntry> queue;
    // Path and digest are the same in every entry, so only the sizes drive the sum.
    for (auto size : c.sizes) queue.push_back({"Data/x.MPQ", size, sha256_hex("x")});
    // Labels a failing case with its list of sizes.
    EXPECT_EQ(total_download_size(queue), c.expected) << ::testing::PrintToString(c.sizes);
  }
}

// Members come in a fixed order without spaces; quotes inside the message are escaped, accented
// letters and the dash are written as they are, and u64_max is printed in full.
TEST(ProgressJson, IsCompactWithMembersInTheirFixedOrder) {
  EXPECT_EQ(json::write_compact(LauncherProgress{"Téléchargement de \"Data/a b.MPQ\" — 1", 1, 2, u64_max, 4}),
            R"({"message":"Téléchargement de \"Data/a b.MPQ\" — 1","items_done":1,"items_total":2,)"
            R"("bytes_done":18446744073709551615,"bytes_total":4})");
  // A summary serialises as its version, then its count of changed files.
  EXPECT_EQ(serialize_update_summary({"3.3.5a-12", 3}), R"({"version":"3.3.5a-12","changed_files":3})");
}

// A refused run must leave the folder as it found it, a leftover marker included, and not even scan it.
TEST_F(SyncClient, RefusesBeforeReadingOrWritingAnyClientFile) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  const std::string other_digest = sha256_hex("another manifest");
  struct Case {
    const char* name;
    std::optional<LocalState> state;
    std::string_view realm_address;
    std::string failure;
  };
  // A trailing slash makes the realm address invalid; a state with sequence 8 outranks manifest 7
  // whatever its schema; the same sequence 7 with another digest is refused whatever its schema.
  const std::vector<Case> cases{
      {"realm address", std::nullopt, "logon.quorvane.example/", "Adresse du realm invalide."},
      {"older manifest", LocalState{1, 8, "3.3.5a-13", other_digest}, realm,
       "Mise à jour refusée : manifeste plus ancien que le client."},
      {"older than a state of another schema", LocalState{2, 8, "3.3.5a-13", other_digest}, realm,
       "Mise à jour refusée : manifeste plus ancien que le client."},
      {"same sequence, other manifest", LocalState{1, 7, "3.3.5a-12", other_digest}, realm,
       "Mise à jour refusée : cette séquence désigne un autre manifeste."},
      {"same sequence, other manifest, other schema", LocalState{0, 7, "3.3.5a-12", other_digest}, realm,
       "Mise à jour refusée : cette séquence désigne un autre manifeste."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an older Wow.exe, a formerly managed DLL and a leftover marker, so any
    // write or removal would show in the snapshot.
    empty_folder();
    install({{"Wow.exe", "an older Wow.exe"}, {"AwesomeWotlkLib.dll", "formerly managed"}});
    folder.write_file(marker, "left by an earlier run");
    if (c.state) {
      ASSERT_TRUE(write_local_state(folder.path(), *c.state));
    }
    const auto before = snapshot(folder);
    // Cleared so the emptiness check covers only this case.
    events.payloads.clear();

    EXPECT_EQ(failure_text(run(manifest, false, c.realm_address)), c.failure);
    // A refused run emits not even a first progress event.
    EXPECT_TRUE(events.payloads.empty());
    EXPECT_EQ(snapshot(folder), before);
  }
  // Checked once after every case: none of them fetched anything.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncClient, RefusesAClientFolderThatIsNotARealFolder) {
  const Manifest manifest = publisher.publish(testing::required_client_files(), 7);
  // A plain file passed as the client folder must be refused like a link.
  const std::string plain_file = folder.write_file("client", "a plain file");
  // A missing folder reports the OS's ENOENT text; a plain file gets the link message.
  const std::pair<std::string, std::string> cases[] = {
      {folder / "missing", "Dossier du client inaccessible : " + platform::os_error_text(ENOENT)},
      {plain_file, "Le dossier du client ne doit pas être un lien."},
  };
  for (const auto& [client_dir, failure] : cases) {
    EXPECT_EQ(
        failure_text(sync_client(client, client_dir, testing::verified(manifest), realm, false, events, note_pause)),
        failure);
  }
  EXPECT_TRUE(events.payloads.empty());
  EXPECT_TRUE(server.requests().empty());
  // After both refusals the folder holds only the plain file, unchanged.
  EXPECT_EQ(snapshot(folder), (std::map<std::string, std::string>{{"client", "a plain file"}}));
}

// The altered file keeps the published size, so only a run that hashes it notices the difference.
TEST_F(SyncClient, QuickModeTrustsSizesOnlyForTheInstalledManifestWithoutRepair) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  Manifest older = manifest;
  older.sequence = 6;
  const std::string altered_path = "Data/patch-C.MPQ";
  std::string altered = content_of(files, altered_path);
  // Flipping the lowest bit of the last byte keeps the size while changing the digest.
  altered.back() ^= 0x01;

  struct Case {
    const char* name;
    std::function<void()> prepare_state;
    bool repair;
    bool quick;
  };
  const std::vector<Case> cases{
      {"no state", [] {}, false, false},
      {"unreadable state", [&] { folder.write_file(".velk-update/state.json", "{\"sequence\":"); }, false, false},
      {"state of an older manifest", [&] { record_state(older); }, false, false},
      {"state of this manifest", [&] { record_state(manifest); }, false, true},
      {"state of this manifest, other schema", [&] { record_state(manifest, 2); }, false, true},
      {"state of this manifest, repair", [&] { record_state(manifest); }, true, false},
      // A killed run of another manifest may have left its objects in place, of the very sizes this one lists.
      {"state of this manifest, marker of an interrupted run",
       [&] {
         record_state(manifest);
         folder.write_file(marker, sha256_hex("a manifest since withdrawn"));
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the state and marker of the previous case, so prepare_state starts each case from
    // nothing.
    fs::remove_all(folder.path() + "/.velk-update");
    install(files);
    // Written after install, so the altered bytes replace the published ones.
    folder.write_file(altered_path, altered);
    c.prepare_state();
    events.payloads.clear();
    const auto requests_before = object_requests(files, altered_path);

    const auto summary = run(manifest, c.repair);
    ASSERT_TRUE(summary) << summary.error();
    // A full scan hashes each present file in one read, with an event for the read and one for the entry.
    EXPECT_EQ(events.count_starting_with("Vérification de "), c.quick ? files.size() : 2 * files.size());
    // Only a full scan sees the altered file, and changes exactly that one.
    EXPECT_EQ(summary->changed_files, c.quick ? 0u : 1u);
    EXPECT_EQ(folder.read_file(altered_path), c.quick ? altered : content_of(files, altered_path));
    // A difference of counts, since the server keeps requests from earlier cases.
    EXPECT_EQ(object_requests(files, altered_path) - requests_before, c.quick ? 0u : 1u);
    // Every case ends finished, the marker case included, so the leftover marker forces a full
    // scan and is then removed.
    expect_finished(manifest);
  }
}

TEST_F(SyncClient, CurrentFolderOnlyGetsItsBookkeepingRewritten) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  install(files);
  folder.write_file("Data/frFR/realmlist.wtf", "set realmlist old.example\r\nset patchlist x\r\n");
  folder.write_file(marker, "left by a run that failed");
  // With a folder in the way of the marker's temporary file, writing a marker would fail the run.
  folder.make_folder(marker + ".velk.part");

  // The run succeeds despite the blocked temporary file, so a folder that needs no change never
  // gets a marker written, and the old one is still removed.
  const auto summary = run(manifest);
  ASSERT_TRUE(summary) << summary.error();
  // Zero changed files: rewriting the realm list is not counted.
  EXPECT_EQ(*summary, (UpdateSummary{"3.3.5a-12", 0}));
  // Every event is a scan event: nothing is downloaded or installed.
  EXPECT_EQ(events.count_starting_with("Vérification de "), events.payloads.size());
  // The last event is the 12th of 12 items, with bytes_done equal to the manifest's total; {0}
  // fills both byte members.
  EXPECT_EQ(events.payloads.back(),
            fmt::format(R"({{"message":"Vérification de Data/frFR/locale-frFR.MPQ","items_done":12,)"
                        R"("items_total":12,"bytes_done":{0},"bytes_total":{0}}})",
                        manifest.total_size));
  // Not a single request reached the server.
  EXPECT_TRUE(server.requests().empty());
  expect_installed(files);
  expect_finished(manifest);
}

TEST_F(SyncClient, RemovesFormerlyManagedFilesOnlyUnderTheMarker) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  install(files);
  install(player_files);
  record_state(manifest);
  // Installed after the state is recorded, beside the player's files, which must outlive the
  // removal.
  install({{"AwesomeWotlkLib.dll", "old library"}, {"Data/patch-4.MPQ", "old patch"}});

  // The marker must exist before the first removal: a run that cannot write it removes nothing.
  const std::string blocker = folder.make_folder(marker + ".velk.part");
  // The failure names the blocking folder, and both old files are still there.
  EXPECT_EQ(failure_text(run(manifest)), fmt::format("Fichier temporaire non sûr : {}", blocker));
  EXPECT_TRUE(folder.exists("AwesomeWotlkLib.dll"));
  EXPECT_TRUE(folder.exists("Data/patch-4.MPQ"));

  // The blocker is an empty folder, so a plain remove clears it.
  fs::remove(blocker);
  events.payloads.clear();
  const auto summary = run(manifest);
  ASSERT_TRUE(summary) << summary.error();
  // The two removals are the only changes; no object is fetched.
  EXPECT_EQ(summary->changed_files, 2u);
  EXPECT_FALSE(folder.exists("AwesomeWotlkLib.dll"));
  EXPECT_FALSE(folder.exists("Data/patch-4.MPQ"));
  // Removals emit no event of their own: every event is still a scan event.
  EXPECT_EQ(events.count_starting_with("Vérification de "), events.payloads.size());
  EXPECT_TRUE(server.requests().empty());
  expect_installed(files);
  expect_installed(player_files);
  expect_finished(manifest);
}

// The removal comes after the downloads, under the marker: a refused one leaves the folder marked unfinished,
// its state file still naming what was installed before and no realm list written.
TEST_F(SyncClient, RefusedRemovalEndsTheRunWithTheMarkerKept) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  Manifest older = manifest;
  older.sequence = 6;
  install(files);
  // A state of an older manifest, so the run cannot take the quick path.
  record_state(older);
  const auto state_before = read_local_state(folder.path());
  const std::string stale = folder.write_file("Data/patch-4.MPQ", "old patch");
  // Without write permission on Data, unlinking Data/patch-4.MPQ fails with EACCES.
  ASSERT_EQ(::chmod((folder / "Data").c_str(), 0555), 0);

  Result<UpdateSummary> outcome;
  ASSERT_TRUE(testing::without_permission_override([&] { outcome = run(manifest); }));
  // Restored before the checks, so later reads and cleanup of the folder are not blocked by mode
  // 0555.
  ASSERT_EQ(::chmod((folder / "Data").c_str(), 0755), 0);
  EXPECT_EQ(failure_text(outcome),
            "Suppression de l’ancien fichier géré " + stale + " impossible : " + platform::os_error_text(EACCES));
  // The marker holds the digest of the manifest being installed.
  EXPECT_EQ(folder.read_file(marker), testing::verified(manifest).manifest_sha256());
  EXPECT_EQ(folder.read_file("Data/patch-4.MPQ"), "old patch");
  // The state file still names the older manifest.
  EXPECT_EQ(read_local_state(folder.path()), state_before);
  // No realm list is written once the removal fails.
  EXPECT_FALSE(folder.exists("Data/frFR/realmlist.wtf"));
}

TEST_F(SyncClient, ParkedRuntimeStandsForAnAbsentActiveOne) {
  struct Case {
    const char* name;
    std::string manifest_path;
    bool parked_matches;
  };
  const std::vector<Case> cases{
      {"matching", "d3d9.dll", true},
      {"matching, listed in upper case", "D3D9.DLL", true},
      {"same size, other bytes", "d3d9.dll", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    empty_folder();
    auto files = testing::required_client_files();
    for (auto& file : files) {
      // Replaces the d3d9.dll entry's path with the case's spelling and its content with a known
      // text.
      if (file.path == "d3d9.dll") file = {c.manifest_path, "the DXVK runtime"};
    }
    const Manifest manifest = publisher.publish(files, 7);
    install(files);
    // The active runtime is removed in the case's spelling, leaving only the parked copy.
    fs::remove(folder / c.manifest_path);
    // Both texts have the same length, so only hashing tells them apart.
    const std::string parked = c.parked_matches ? "the DXVK runtime" : "the DXVK RUNTIME";
    folder.write_file("d3d9.dll.dxvk", parked);
    // Counted per case, since the server accumulates requests across cases.
    const auto requests_before = server.requests().size();

    const auto summary = run(manifest);
    ASSERT_TRUE(summary) << summary.error();
    // The parked copy is never touched, whether it matches or not.
    EXPECT_EQ(folder.read_file("d3d9.dll.dxvk"), parked);
    if (c.parked_matches) {
      EXPECT_EQ(summary->changed_files, 0u);
      // A matching parked copy counts as installed: the active name stays absent and nothing is
      // fetched.
      EXPECT_FALSE(folder.exists(c.manifest_path));
      EXPECT_EQ(server.requests().size(), requests_before);
    } else {
      EXPECT_EQ(summary->changed_files, 1u);
      // A mismatched parked copy leaves the active file fetched and installed under the manifest's
      // spelling.
      EXPECT_EQ(folder.read_file(c.manifest_path), "the DXVK runtime");
    }
  }
}

TEST_F(SyncClient, FileGrowingWhileHashedFailsBeforeTheMarkerWithSaturatedCounts) {
  // The first file is absent and so large that the growing second one takes the count past 2^64 − 1.
  constexpr std::uint64_t growing_size = 8 * 1024 * 1024 + 1;
  Manifest manifest = testing::valid_manifest();
  manifest.files.insert(manifest.files.begin(), {{"Data/huge.MPQ", u64_max - growing_size, sha256_hex("huge")},
                                                 {"Data/big.MPQ", growing_size, sha256_hex("big")}});
  // file_count and total_size are set to match the edited list: u64_max − 8388609 plus 8388609 is
  // exactly u64_max.
  manifest.file_count = manifest.files.size();
  manifest.total_size = u64_max;
  const std::string growing = folder.write_file("Data/big.MPQ", std::string(growing_size, 'b'));
  // Appends one byte the first time an event names Data/big.MPQ, while it is being hashed; grown
  // is per lambda, hence mutable, and stops a second append.
  events.on_event = [&, grown = false](std::string_view payload) mutable {
    if (!grown && payload.find("Data/big.MPQ") != std::string_view::npos) {
      std::ofstream(growing, std::ios::binary | std::ios::app) << 'b';
      grown = true;
    }
  };

  EXPECT_EQ(failure_text(run(manifest)), fmt::format("{} a changé pendant sa vérification.", growing));
  const std::vector<std::string> expected{
      R"({"message":"Vérification de Data/huge.MPQ","items_done":1,"items_total":14,)"
      R"("bytes_done":18446744073701163006,"bytes_total":18446744073709551615})",
      R"({"message":"Vérification de Data/big.MPQ","items_done":1,"items_total":14,)"
      R"("bytes_done":18446744073709551614,"bytes_total":18446744073709551615})",
      R"({"message":"Vérification de Data/big.MPQ","items_done":1,"items_total":14,)"
      R"("bytes_done":18446744073709551615,"bytes_total":18446744073709551615})",
  };
  // The absent huge file adds its listed size: u64_max − 8388609 = 18446744073701163006; big's
  // events then reach u64_max − 1 and u64_max and go no higher, and items_done stays at 1
  // throughout.
  EXPECT_EQ(events.payloads, expected);
  // The failure comes before the marker: not even the bookkeeping folder was made.
  EXPECT_FALSE(folder.exists(".velk-update"));
  EXPECT_TRUE(server.requests().empty());
}

// The scan and the listing of formerly managed files only look: a run that stops before its marker leaves the
// folder as it found it, without even the folders of the files it found missing.
TEST_F(SyncClient, StopsBeforeTheMarkerHavingWrittenNothing) {
  const Manifest manifest = publisher.publish(testing::required_client_files(), 7);
  const std::string blocked_marker = marker + ".velk.part";
  // A folder where Wow.exe should be fails the scan; a folder at the marker's temporary path fails
  // when the marker is written.
  const std::pair<std::string, std::string> cases[] = {
      {"Wow.exe", "Fichier client non sûr : " + folder / "Wow.exe"},
      // Every listed file is missing, and a folder stands where the marker's temporary file goes.
      {blocked_marker, "Fichier temporaire non sûr : " + folder / blocked_marker},
  };
  for (const auto& [in_the_way, failure] : cases) {
    SCOPED_TRACE(in_the_way);
    empty_folder();
    // For the marker case this also creates the bookkeeping folder, which the before snapshot then
    // includes.
    folder.make_folder(in_the_way);
    const auto before = snapshot(folder);

    EXPECT_EQ(failure_text(run(manifest)), failure);
    // Nothing was created, not even Data or the other folders of missing files.
    EXPECT_EQ(snapshot(folder), before);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SyncClient, DigestMismatchLeavesTheMarkerAndWhatWasInstalledBefore) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  std::string corrupted = content_of(files, "Data/common.MPQ");
  // Flipping bit 0x20 of the first byte keeps the size but changes the digest.
  corrupted.front() ^= 0x20;
  // Republished under the good digest's object path, replacing the right bytes with the corrupted
  // ones.
  server.publish(object_path(sha256_hex(content_of(files, "Data/common.MPQ"))), corrupted);

  EXPECT_EQ(failure_text(run(manifest)), "SHA-256 incorrect pour Data/common.MPQ.");
  EXPECT_EQ(folder.read_file(marker), testing::verified(manifest).manifest_sha256());
  for (const auto& file : files) {
    // Files listed before Data/common.MPQ were installed in order; the loop stops at the one
    // refused.
    if (file.path == "Data/common.MPQ") break;
    EXPECT_EQ(read_as_the_game(file.path), file.content) << file.path;
  }
  // Neither the refused file nor one listed after it is in place.
  EXPECT_FALSE(folder.exists("Data/common.MPQ"));
  EXPECT_FALSE(folder.exists("Data/patch-C.MPQ"));
  // With no state or realm list written, the folder is not taken for finished.
  EXPECT_FALSE(folder.exists(".velk-update/state.json"));
  EXPECT_FALSE(folder.exists("Data/frFR/realmlist.wtf"));
}

// What the page sees of a small run: three files to fetch, one of them resumed from what an earlier run left,
// one refused once by the server.
TEST_F(SyncClient, ReportsEveryStepOfASmallSynchronisationToThePage) {
  std::vector<ClientFile> files;
  int number = 0;
  for (const auto& file : testing::required_client_files()) {
    // Contents content-01 to content-12, ten bytes each, so twelve files total 120 bytes and the
    // three left missing total 30.
    files.push_back({file.path, fmt::format("content-{:02}", ++number)});
  }
  const Manifest manifest = publisher.publish(files, 7);
  for (const auto& file : files) {
    // Three files left out; the recorded state then makes the scan a quick one, one event per
    // file.
    if (file.path != "Wow.exe" && file.path != "Data/common.MPQ" && file.path != "Data/patch-Z.MPQ") {
      folder.write_file(file.path, file.content);
    }
  }
  install(player_files);
  record_state(manifest);
  const std::string common_digest = sha256_hex(content_of(files, "Data/common.MPQ"));
  // A partial named after the path and digest, holding the first four bytes of content-07, which
  // it matches, so the download resumes at byte 4.
  folder.write_file("Data/common.MPQ.velk.part." + common_digest, "cont");
  // The first request for Data/patch-Z.MPQ gets a 503; the next is served normally.
  server.script(object_path(sha256_hex(content_of(files, "Data/patch-Z.MPQ"))), {testing::status_reply(503)});

  const auto summary = run(manifest);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(*summary, (UpdateSummary{"3.3.5a-12", 3}));
  const std::vector<std::string> expected{
      R"({"message":"Vérification de Wow.exe","items_done":1,"items_total":12,"bytes_done":10,"bytes_total":120})",
      R"({"message":"Vérification de d3d9.dll","items_done":2,"items_total":12,"bytes_done":20,"bytes_total":120})",
      R"({"message":"Vérification de Ostrelix.dll","items_done":3,"items_total":12,"bytes_done":30,"bytes_total":120})",
      R"({"message":"Vérification de Extensions/Quorvane/Quorvane.dll",)"
      R"("items_done":4,"items_total":12,"bytes_done":40,"bytes_total":120})",
      R"({"message":"Vérification de extensions/pellimark/pellimark.dll",)"
      R"("items_done":5,"items_total":12,"bytes_done":50,"bytes_total":120})",
      R"({"message":"Vérification de extensions/qoz-modern-m2/qoz-modern-m2.dll",)"
      R"("items_done":6,"items_total":12,"bytes_done":60,"bytes_total":120})",
      R"({"message":"Vérification de Data/common.MPQ",)"
      R"("items_done":7,"items_total":12,"bytes_done":70,"bytes_total":120})",
      R"({"message":"Vérification de Data/patch-C.MPQ",)"
      R"("items_done":8,"items_total":12,"bytes_done":80,"bytes_total":120})",
      R"({"message":"Vérification de Data/patch-E.MPQ",)"
      R"("items_done":9,"items_total":12,"bytes_done":90,"bytes_total":120})",
      R"({"message":"Vérification de Data/patch-P.MPQ",)"
      R"("items_done":10,"items_total":12,"bytes_done":100,"bytes_total":120})",
      R"({"message":"Vérification de Data/patch-Z.MPQ",)"
      R"("items_done":11,"items_total":12,"bytes_done":110,"bytes_total":120})",
      R"({"message":"Vérification de Data/frFR/locale-frFR.MPQ",)"
      R"("items_done":12,"items_total":12,"bytes_done":120,"bytes_total":120})",
      R"({"message":"Téléchargement de Wow.exe","items_done":0,"items_total":3,"bytes_done":0,"bytes_total":30})",
      R"({"message":"Téléchargement de Wow.exe","items_done":0,"items_total":3,"bytes_done":10,"bytes_total":30})",
      R"({"message":"Installation de Wow.exe","items_done":1,"items_total":3,"bytes_done":10,"bytes_total":30})",
      R"({"message":"Téléchargement de Data/common.MPQ",)"
      R"("items_done":1,"items_total":3,"bytes_done":14,"bytes_total":30})",
      R"({"message":"Téléchargement de Data/common.MPQ",)"
      R"("items_done":1,"items_total":3,"bytes_done":20,"bytes_total":30})",
      R"({"message":"Installation de Data/common.MPQ",)"
      R"("items_done":2,"items_total":3,"bytes_done":20,"bytes_total":30})",
      R"({"message":"Téléchargement de Data/patch-Z.MPQ",)"
      R"("items_done":2,"items_total":3,"bytes_done":20,"bytes_total":30})",
      R"({"message":"Connexion interrompue — nouvelle tentative 2/4 dans 0.5 s",)"
      R"("items_done":2,"items_total":3,"bytes_done":20,"bytes_total":30})",
      R"({"message":"Téléchargement de Data/patch-Z.MPQ",)"
      R"("items_done":2,"items_total":3,"bytes_done":20,"bytes_total":30})",
      R"({"message":"Téléchargement de Data/patch-Z.MPQ",)"
      R"("items_done":2,"items_total":3,"bytes_done":30,"bytes_total":30})",
      R"({"message":"Installation de Data/patch-Z.MPQ",)"
      R"("items_done":3,"items_total":3,"bytes_done":30,"bytes_total":30})",
  };
  // Trace: Wow.exe goes 0 to 10 bytes; common.MPQ starts at 10 + 4 = 14 from the partial and
  // reaches 20; patch-Z.MPQ is refused once, retried as attempt 2 of 4 after 0.5 s, and reaches
  // 30.
  EXPECT_EQ(events.payloads, expected);
  // Every event goes out under the one launcher progress event name.
  EXPECT_EQ(events.names, std::vector<std::string>(expected.size(), std::string(launcher_progress_event.name)));
  EXPECT_EQ(pauses, std::vector<milliseconds>{milliseconds(500)});

  std::vector<std::optional<std::string>> ranges;
  for (const auto& request : server.requests()) ranges.push_back(request.range);
  // Wow.exe in full, common.MPQ from byte 4, then patch-Z.MPQ refused and fetched again, each in
  // full.
  EXPECT_EQ(ranges, (std::vector<std::optional<std::string>>{std::nullopt, "bytes=4-", std::nullopt, std::nullopt}));
  std::vector<std::string> file_names;
  for (const auto& [name, content] : snapshot(folder)) {
    if (content != "<folder>") file_names.push_back(name);
  }
  // Only the state file and realm list join the manifest's and player's files: no marker, partial
  // or temporary file remains.
  std::vector<std::string> expected_names{".velk-update/state.json", "Data/frFR/realmlist.wtf"};
  for (const auto& file : files) expected_names.push_back(file.path);
  for (const auto& file : player_files) expected_names.push_back(file.path);
  std::ranges::sort(expected_names);
  EXPECT_EQ(file_names, expected_names);  // the partial went into place; nothing else was left behind
  expect_installed(files);
  expect_installed(player_files);
  expect_finished(manifest);
}

// --- the client folder as the game sees it: names in any letter case, read-only files, no way out by ".." ---

// The runtime listed as D3D9.DLL is installed under that name, then found by every launch and every repair,
// wherever the graphics runtime selection moved it.
TEST_F(SyncClient, RuntimeListedInUpperCaseServesEveryLaunchAndRepair) {
  auto files = testing::required_client_files();
  for (auto& file : files) {
    if (file.path == "d3d9.dll") file.path = "D3D9.DLL";
  }
  const Manifest manifest = publisher.publish(files, 7);
  // The first run installs the runtime under the manifest's upper-case name, and the status
  // derived from the folder is ready.
  ASSERT_EQ(failure_text(run(manifest)), no_failure);
  EXPECT_EQ(folder.read_file("D3D9.DLL"), content_of(files, "D3D9.DLL"));
  const auto status = derive_client_status(folder.path(), testing::verified(manifest));
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(status->state, ClientState::ready);

  // Alternates the selection so the runtime is parked and restored twice, with a repair run after
  // each move.
  for (const bool wanted : {false, true, false, true}) {
    SCOPED_TRACE(wanted ? "DXVK wanted" : "DXVK not wanted");
    EXPECT_EQ(failure_text(select_dxvk(folder.path(), testing::verified(manifest), wanted)), no_failure);
    const auto repaired = run(manifest, true);
    ASSERT_TRUE(repaired) << repaired.error();
    // Repair always hashes every file, yet finds nothing to change wherever the runtime stands.
    EXPECT_EQ(repaired->changed_files, 0u);
    const auto active = testing::spellings_of(folder.path(), "d3d9.dll");
    const auto parked = testing::spellings_of(folder.path(), "d3d9.dll.dxvk");
    // spellings_of counts every spelling, so exactly one means no second spelling beside it.
    EXPECT_EQ(active.size(), wanted ? 1u : 0u);
    EXPECT_EQ(parked.size(), wanted ? 0u : 1u);
  }
}

// A client copied from Windows keeps whatever letter case it was written in: nothing is downloaded again, the
// realm list and the formerly managed file are found where they stand, and no name gets a second spelling.
TEST_F(SyncClient, TakesAClientWrittenInOtherLetterCasesAsItIs) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  const auto upper = [](std::string path) {
    // ASCII-only mapping, as in same_ignoring_ascii_case; other bytes stay as they are.
    for (char& c : path) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    return path;
  };
  const auto lower = [](std::string path) {
    for (char& c : path) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    return path;
  };
  for (const auto& [what, spell] : {std::pair{"upper case", std::function<std::string(std::string)>(upper)},
                                    std::pair{"lower case", std::function<std::string(std::string)>(lower)}}) {
    SCOPED_TRACE(what);
    empty_folder();
    std::vector<ClientFile> copied;
    for (const auto& file : files) copied.push_back({spell(file.path), file.content});
    install(copied);
    const std::string realmlist = spell("Data/frFR/realmlist.wtf");
    // A realm list and a formerly managed file in the same letter case as the copy.
    install({{realmlist, "set realmlist old.example\r\n"}, {spell("AwesomeWotlkLib.dll"), "old library"}});
    const auto requests_before = server.requests().size();

    // The first run has no state and scans fully, its one change removing the formerly managed
    // file; the second finds its state and changes nothing.
    for (const bool quick : {false, true}) {
      const auto summary = run(manifest);
      ASSERT_TRUE(summary) << summary.error();
      EXPECT_EQ(summary->changed_files, quick ? 0u : 1u);
    }
    // Nothing was fetched in either run.
    EXPECT_EQ(server.requests().size(), requests_before);
    std::vector<std::string> expected_files{".velk-update/state.json", realmlist};
    for (const auto& file : copied) expected_files.push_back(file.path);
    std::ranges::sort(expected_files);
    std::vector<std::string> file_names;
    for (const auto& [name, content] : snapshot(folder)) {
      if (content != "<folder>") file_names.push_back(name);
    }
    // The state file, the realm list in its copied spelling and the copied files; the formerly
    // managed file is gone.
    EXPECT_EQ(file_names, expected_files);
    expect_installed(copied);
    // The realm list is rewritten in place under the copy's spelling.
    EXPECT_EQ(folder.read_file(realmlist), fmt::format("set realmlist {}\r\n", realm));
  }
}

// A manifest may spell one folder several ways, and the game, through Wine, sees one folder: a run makes it once,
// in the first spelling it meets, and puts everything spelled otherwise inside it, whether or not an earlier
// run stopped halfway.
TEST_F(SyncClient, MakesOneFolderOfANameTheManifestSpellsSeveralWays) {
  struct Case {
    const char* what;
    std::vector<std::string> first_paths;  // listed before the required files
    std::vector<std::string> folders;      // every folder of the client afterwards
    std::vector<std::string> landed;       // where first_paths are installed
  };
  // The required files already spell Extensions two ways, as Extensions/Quorvane and
  // extensions/pellimark.
  const std::vector<std::string> required_folders{".velk-update",
                                                  "Data",
                                                  "Data/frFR",
                                                  "Extensions",
                                                  "Extensions/Quorvane",
                                                  "Extensions/pellimark",
                                                  "Extensions/qoz-modern-m2"};
  // Appends the required folders and sorts, since snapshot yields names in sorted order.
  const auto with = [&](std::vector<std::string> more) {
    more.insert(more.end(), required_folders.begin(), required_folders.end());
    std::ranges::sort(more);
    return more;
  };
  // For extensions/a listed first, the lower-case folder is made first and the required Quorvane
  // folder lands inside it; for DATA/FRFR/x.MPQ, the realm list follows into DATA/FRFR.
  const std::vector<Case> cases{
      {"a folder in two spellings", {"Extensions/a", "extensions/b"}, with({}), {"Extensions/a", "Extensions/b"}},
      {"the first spelling met wins",
       {"extensions/a", "EXTENSIONS/b"},
       {".velk-update", "Data", "Data/frFR", "extensions", "extensions/Quorvane", "extensions/pellimark",
        "extensions/qoz-modern-m2"},
       {"extensions/a", "extensions/b"}},
      {"nested folders, each in three spellings",
       {"Interface/AddOns/x.lua", "interface/ADDONS/y.lua", "INTERFACE/addons/Sub/z.lua"},
       with({"Interface", "Interface/AddOns", "Interface/AddOns/Sub"}),
       {"Interface/AddOns/x.lua", "Interface/AddOns/y.lua", "Interface/AddOns/Sub/z.lua"}},
      {"the realm list's folders",
       {"DATA/FRFR/x.MPQ"},
       {".velk-update", "DATA", "DATA/FRFR", "Extensions", "Extensions/Quorvane", "Extensions/pellimark",
        "Extensions/qoz-modern-m2"},
       {"DATA/FRFR/x.MPQ"}},
  };
  for (const auto& c : cases) {
    std::vector<ClientFile> files;
    for (const auto& path : c.first_paths) files.push_back({path, "bytes of " + path});
    const auto required = testing::required_client_files();
    files.insert(files.end(), required.begin(), required.end());
    const Manifest manifest = publisher.publish(files, 7);
    for (const bool interrupted : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (interrupted ? ", after a run that stopped at the second file" : ""));
      empty_folder();
      if (interrupted) {
        // A 404 for the second listed file makes the first run stop after installing only the
        // first, so the next run meets a folder already made.
        server.script(object_path(sha256_hex(files[1].content)), {testing::status_reply(404)});
        ASSERT_EQ(failure_text(run(manifest)), "Téléchargement refusé par le serveur (404 Not Found).");
      }
      const auto summary = run(manifest);
      ASSERT_TRUE(summary) << summary.error();

      std::vector<std::string> folders;
      std::size_t file_count = 0;
      for (const auto& [name, content] : snapshot(folder)) {
        if (content == "<folder>") {
          folders.push_back(name);
        } else {
          ++file_count;
        }
      }
      EXPECT_EQ(folders, c.folders);
      // first_paths were inserted first, so files[i] is the file meant to land at landed[i].
      for (std::size_t i = 0; i < c.landed.size(); ++i) EXPECT_EQ(folder.read_file(c.landed[i]), files[i].content);
      expect_installed(required);
      // The manifest's files, the realm list and the state file: nothing twice under two spellings.
      EXPECT_EQ(file_count, files.size() + 2);
      expect_finished(manifest);
    }
  }
}

// Players protect their realm list by making it read-only. Windows then refuses to replace or remove the file,
// whoever asks, and the run stops there.
TEST_F(SyncClient, ReadOnlyFilesStopTheRunWithAccessDenied) {
  const auto files = testing::required_client_files();
  const Manifest manifest = publisher.publish(files, 7);
  struct Case {
    const char* what;
    std::string path;
    std::string content;
    std::string failure;
  };
  const Case cases[] = {
      {"realm list", "Data/frFR/realmlist.wtf", "set realmlist private.example\r\n",
       "Remplacement atomique impossible : " + platform::os_error_text(EACCES)},
      {"formerly managed file", "AwesomeWotlkLib.dll", "old library",
       fmt::format("Suppression de l’ancien fichier géré {} impossible : {}", folder / "AwesomeWotlkLib.dll",
                   platform::os_error_text(EACCES))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    empty_folder();
    install(files);
    record_state(manifest);
    // Writes the case's file and makes it mode 0444 before the run.
    ASSERT_EQ(::chmod(folder.write_file(c.path, c.content).c_str(), 0444), 0);

    const auto outcome = run(manifest);
    // POSIX lets a writable folder's file be replaced or removed whatever its own mode, so the
    // expected EACCES shows the run refuses read-only files by itself.
    EXPECT_EQ(failure_text(outcome), c.failure);
    // The failure text classifies as a permission error.
    EXPECT_EQ(classify_error(failure_text(outcome)).code, "permission");
    // The protected file keeps the player's content.
    EXPECT_EQ(folder.read_file(c.path), c.content);
  }
}

TEST_F(SyncClient, RefusesAFolderTextThatLeadsOutOfALinkByDotDot) {
  const testing::TempFolder elsewhere;
  elsewhere.make_folder("sub");
  folder.make_symlink("link", elsewhere.path());
  const Manifest manifest = publisher.publish(testing::required_client_files(), 7);

  const auto outcome =
      sync_client(client, folder / "link/sub/..", testing::verified(manifest), realm, false, events, note_pause);
  EXPECT_EQ(failure_text(outcome), "Le dossier du client ne doit pas être un lien.");
  // The other folder is left exactly as made.
  EXPECT_EQ(snapshot(elsewhere), (std::map<std::string, std::string>{{"sub", "<folder>"}}));
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quorvane::updater
