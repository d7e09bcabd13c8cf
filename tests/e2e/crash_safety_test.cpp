// A synchronisation killed with SIGKILL at random moments must never leave the folder in a state that lies:
// after every kill, each managed file holds either its previous bytes or the new object, each partial holds a
// beginning of its object, the state file names the previous or the new manifest (and, without the marker,
// the folder really is that manifest), and no file outside the manifest was created, changed or removed. A
// later run must then finish the job and leave exactly the new version beside the player's files.
//
// The kill moments come from a seeded generator (QUORVANE_CRASH_SEED overrides the default), spread over the
// stages of an uninterrupted run measured first: after a number of the child's events, after a time since its
// start, or after its last event. Some trials kill twice before the run that completes.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include "built_in_settings.h"
#include "e2e/child_process.h"
#include "e2e/client_versions.h"
#include "e2e/folder_snapshot.h"
#include "support/content_server.h"
#include "support/publisher.h"
#include "support/temp_folder.h"
#include "updater/client_folder.h"
#include "updater/local_state.h"
#include "updater/sha256.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t default_seed = 20250611;
constexpr std::uint64_t default_trials = 36;
constexpr std::string_view realmlist_path = "Data/frFR/realmlist.wtf";
const std::string state_prefix = ".velk-update/";

// QUORVANE_CRASH_SEED repeats a run; QUORVANE_CRASH_TRIALS makes a longer soak.
std::uint64_t setting(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Where the engine, reading names as the game does, finds a client path in folder (relative to it): the
// versions spell some folders in several ways, and a run makes each folder once, so a file may stand under
// another spelling than its manifest path.
std::string found_in(const std::string& folder, std::string_view client_path) {
  const auto local = updater::resolve_client_path(folder, client_path, false);
  if (!local) throw std::runtime_error(local.error());
  return fs::relative(*local, folder).generic_string();
}

std::string realmlist_content() { return "set realmlist " + std::string(settings::REALM_ADDRESS) + "\r\n"; }

struct NewObject {
  std::string content;
  std::string sha256;
};

// What every moment of a trial is judged against.
struct Expectations {
  FolderSnapshot before;                  // the installed previous version with the player's files
  std::map<std::string, NewObject> next;  // the new manifest's files
  std::set<std::string> stale;            // formerly managed files that the new manifest drops
  updater::LocalState previous_state;
  updater::LocalState next_state;

  // The folder once the new version is installed: bookkeeping aside, the state file names it.
  FolderSnapshot finished() const {
    FolderSnapshot expected;
    for (const auto& [path, bytes] : before) {
      if (!path.starts_with(state_prefix) && !stale.contains(path)) expected[path] = bytes;
    }
    for (const auto& [path, object] : next) expected[path] = object.content;
    expected[std::string(realmlist_path)] = realmlist_content();
    return expected;
  }
};

// A partial is named after its target and its object's digest; nothing else ends in ".velk.part.<digest>".
const NewObject* partial_object(const Expectations& expected, const std::string& path) {
  const auto mark = path.rfind(".velk.part.");
  if (mark == std::string::npos) return nullptr;
  const auto found = expected.next.find(path.substr(0, mark));
  if (found == expected.next.end() || found->second.sha256 != path.substr(mark + 11)) return nullptr;
  return &found->second;
}

void check_folder_after_kill(const std::string& folder, const Expectations& expected) {
  const auto state = updater::read_local_state(folder);
  ASSERT_TRUE(state.has_value()) << "the state file must always be readable";
  ASSERT_TRUE(*state == expected.previous_state || *state == expected.next_state)
      << "state names sequence " << state->sequence;
  const auto marker = updater::has_incomplete_marker(folder);
  ASSERT_TRUE(marker.has_value()) << marker.error();

  const FolderSnapshot now = snapshot_folder(folder);
  for (const auto& [path, bytes] : now) {
    if (path.starts_with(state_prefix)) continue;
    const auto previous = expected.before.find(path);
    const bool unchanged = previous != expected.before.end() && previous->second == bytes;
    if (const auto next = expected.next.find(path); next != expected.next.end()) {
      EXPECT_TRUE(unchanged || bytes == next->second.content) << path << " holds neither its old nor its new bytes";
    } else if (const NewObject* object = partial_object(expected, path)) {
      EXPECT_TRUE(object->content.starts_with(bytes)) << path << " is not a beginning of its object";
    } else if (path == realmlist_path) {
      EXPECT_EQ(bytes, realmlist_content());
    } else if (path == std::string(realmlist_path) + ".velk.part") {
      EXPECT_TRUE(realmlist_content().starts_with(bytes)) << path;
    } else {
      EXPECT_TRUE(unchanged) << path << " lies outside the manifest and was created or changed";
    }
  }
  for (const auto& [path, bytes] : expected.before) {
    const bool may_go = path.starts_with(state_prefix) || expected.stale.contains(path);
    EXPECT_TRUE(may_go || now.contains(path)) << path << " was removed";
  }

  if (!*marker) {
    // Without the marker the state file must tell the truth about the whole folder. A run with nothing to change
    // writes no marker and still rewrites the realm list, so a kill there may leave the list's temporary file
    // (checked above to be a beginning of the list); it is the launcher's own and changes no installed file.
    FolderSnapshot outside_bookkeeping;
    for (const auto& [path, bytes] : now) {
      const bool bookkeeping = path.starts_with(state_prefix) || path == std::string(realmlist_path) + ".velk.part";
      if (!bookkeeping) outside_bookkeeping[path] = bytes;
    }
    if (*state == expected.next_state) {
      EXPECT_TRUE(outside_bookkeeping == expected.finished()) << "the state names a manifest not fully installed";
    } else {
      FolderSnapshot untouched = expected.before;
      std::erase_if(untouched, [](const auto& item) { return item.first.starts_with(state_prefix); });
      EXPECT_TRUE(outside_bookkeeping == untouched) << "files changed before the marker was written";
    }
  }
}

void check_folder_finished(const std::string& folder, const Expectations& expected) {
  EXPECT_EQ(updater::read_local_state(folder), expected.next_state);
  FolderSnapshot now = snapshot_folder(folder);
  std::set<std::string> bookkeeping;
  for (auto it = now.begin(); it != now.end();) {
    if (it->first.starts_with(state_prefix)) {
      bookkeeping.insert(it->first);
      it = now.erase(it);
    } else {
      ++it;
    }
  }
  EXPECT_EQ(bookkeeping, std::set<std::string>{state_prefix + "state.json"}) << "marker or temporary file left";
  const FolderSnapshot expected_files = expected.finished();
  for (const auto& [path, bytes] : now) {
    const auto wanted = expected_files.find(path);
    EXPECT_TRUE(wanted != expected_files.end() && wanted->second == bytes) << path << " is unexpected or differs";
  }
  for (const auto& [path, bytes] : expected_files) EXPECT_TRUE(now.contains(path)) << path << " is missing";
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }

  std::vector<std::string> child_arguments(const std::string& folder) const {
    return {QUORVANE_SYNC_CHILD, std::to_string(server_.port()), authority_file_, folder};
  }

  // Runs to the end; the run must succeed.
  ChildEnd complete_run(const std::string& folder) const {
    ChildEnd end = run_child(child_arguments(folder));
    EXPECT_FALSE(end.killed);
    EXPECT_EQ(end.exit_code, 0) << "the synchronisation of " << folder << " failed (its text is above)";
    return end;
  }

  ContentServer server_;
  Publisher publisher_{server_};
  TempFolder work_;
  std::string authority_file_ = work_.write_file("authority.pem", server_.authority_pem());
};

// Four kinds of moment, so that every stage of a run gets its kills: inside the scan, inside the downloads
// and installs, a time since the start (the manifest's download and the checks included), and the finishing
// steps after the last event.
constexpr const char* kill_kinds[] = {"in the scan", "in the downloads", "by time", "in the finish"};

KillPlan pick_kill(std::mt19937_64& random, std::size_t kind, const ChildEnd& measured) {
  const auto pick = [&](std::uint64_t low, std::uint64_t high) { return low + random() % (high - low + 1); };
  const auto micros = [](std::uint64_t count) { return std::chrono::microseconds(count); };
  switch (kind) {
    case 0:
      return {pick(1, measured.scan_events), {}};
    case 1:
      return {pick(measured.scan_events + 1, measured.events), {}};
    case 2:
      return {0, micros(pick(0, measured.duration.count()))};
    default:
      return {measured.events, micros(pick(0, (measured.duration - measured.last_event_time).count()))};
  }
}

TEST_F(CrashSafety, KilledRunsNeverLieAndTheNextRunFinishesTheVersion) {
  const std::uint64_t seed = setting("QUORVANE_CRASH_SEED", default_seed);
  const std::uint64_t trial_count = setting("QUORVANE_CRASH_TRIALS", default_trials);
  std::printf("crash test seed: %llu (QUORVANE_CRASH_SEED=%llu repeats it)\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(seed));
  std::mt19937_64 random(seed);
  const ClientVersions versions = crash_test_versions();

  // The previous version, installed by a run of its own, then the player's files beside it.
  const std::string installed = work_ / "installed";
  fs::create_directory(installed);
  publisher_.publish(versions.previous, 1, "3.3.5a-12");
  complete_run(installed);
  for (const auto& file : versions.player_files) work_.write_file("installed/" + file.path, file.content);

  Expectations expected;
  expected.before = snapshot_folder(installed);
  const auto previous_state = updater::read_local_state(installed);
  ASSERT_TRUE(previous_state.has_value());
  expected.previous_state = *previous_state;
  for (const auto& file : versions.next) {
    expected.next[found_in(installed, file.path)] = {file.content, updater::sha256_hex(file.content)};
  }
  for (const char* path : {"AwesomeWotlkLib.dll", "Data/patch-4.MPQ"}) expected.stale.insert(found_in(installed, path));
  for (const auto& path : expected.stale) ASSERT_TRUE(expected.before.contains(path));

  // The new version, and one uninterrupted run of it to learn how many events and how long a run takes.
  publisher_.publish(versions.next, 2, "3.3.5a-13");
  const std::string reference = work_ / "reference";
  fs::copy(installed, reference, fs::copy_options::recursive);
  const ChildEnd measured = complete_run(reference);
  const auto next_state = updater::read_local_state(reference);
  ASSERT_TRUE(next_state.has_value());
  ASSERT_EQ(next_state->sequence, 2u);
  ASSERT_EQ(next_state->client_version, "3.3.5a-13");
  expected.next_state = *next_state;
  check_folder_finished(reference, expected);
  ASSERT_FALSE(HasFailure());
  fs::remove_all(reference);
  ASSERT_GT(measured.events, 0u);
  std::printf("uninterrupted run: %llu events in %lld ms\n", static_cast<unsigned long long>(measured.events),
              static_cast<long long>(measured.duration.count() / 1000));

  ASSERT_GT(measured.scan_events, 0u);
  ASSERT_GT(measured.events, measured.scan_events);

  std::map<std::string, int> landed;
  for (std::uint64_t trial = 0; trial < trial_count; ++trial) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", trial " + std::to_string(trial));
    const std::string folder = work_ / ("trial-" + std::to_string(trial));
    fs::copy(installed, folder, fs::copy_options::recursive);
    // Every kind in turn for the first kill; a third of the trials kill the resumed run once more.
    const int kills = 1 + static_cast<int>(random() % 3 == 0);
    for (int k = 0; k < kills; ++k) {
      const std::size_t kind = k == 0 ? trial % 4 : random() % 4;
      const KillPlan plan = pick_kill(random, kind, measured);
      const ChildEnd end = run_child(child_arguments(folder), plan);
      ++landed[std::string(kill_kinds[kind]) + (end.killed ? ", killed" : ", ended first")];
      std::printf("trial %2llu kill %d %-16s: %llu events + %lld us -> %s after %llu events, last: %.60s\n",
                  static_cast<unsigned long long>(trial), k + 1, kill_kinds[kind],
                  static_cast<unsigned long long>(plan.after_events), static_cast<long long>(plan.delay.count()),
                  end.killed ? "killed" : "ended", static_cast<unsigned long long>(end.events), end.last_event.c_str());
      if (!end.killed) {
        ASSERT_EQ(end.exit_code, 0);
        break;
      }
      check_folder_after_kill(folder, expected);
      ASSERT_FALSE(HasFailure());
    }
    complete_run(folder);
    check_folder_finished(folder, expected);
    ASSERT_FALSE(HasFailure());
    fs::remove_all(folder);
  }
  for (const auto& [what, count] : landed) std::printf("kills %s: %d\n", what.c_str(), count);
}

}  // namespace
}  // namespace quorvane::testing
