#include "updater/graphics_runtime.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "support/failure_text.h"
#include "support/file_rights.h"
#include "support/temp_folder.h"
#include "support/test_manifest.h"
#include "unit/updater/spellings.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

const std::string runtime_bytes = "DXVK d3d9 runtime, build 2.3, the manifest's own";
// Same size as the runtime, so only the digest tells them apart.
const std::string other_active_bytes = "another tool's d3d9 library, not the runtime!!!!";
const std::string other_parked_bytes = "a runtime of some other release, parked by hand";

enum class Content { absent, known, unknown };

const char* name_of(Content content) {
  if (content == Content::absent) return "absent";
  return content == Content::known ? "known" : "unknown";
}

const char* const active_name = "d3d9.dll";
const char* const parked_name = "d3d9.dll.dxvk";

const std::string unknown_text = "Un d3d9.dll inconnu empêche la sélection graphique automatique.";
const std::string parked_unknown_text = "Le DXVK mis de côté est inconnu. Lance une réparation du client.";
const std::string missing_text = "DXVK est absent. Lance une réparation du client.";

// A manifest whose runtime entry, written `entry_path`, describes runtime_bytes.
VerifiedManifest manifest_with_runtime(const std::string& entry_path = "d3d9.dll") {
  Manifest manifest = testing::valid_manifest();
  for (auto& entry : manifest.files) {
    if (entry.path == "d3d9.dll") {
      manifest.total_size = manifest.total_size - entry.size + runtime_bytes.size();
      entry = {entry_path, runtime_bytes.size(), sha256_hex(runtime_bytes)};
    }
  }
  return testing::verified(manifest);
}

// What a file of the given state holds in the given place; an unknown file never moves, so its bytes say
// where it was made.
std::optional<std::string> bytes_for(std::string_view name, Content content) {
  if (content == Content::absent) return std::nullopt;
  if (content == Content::known) return runtime_bytes;
  return name == active_name ? other_active_bytes : other_parked_bytes;
}

// What the game reads under the name, in whatever letter case it stands; never two spellings of it.
std::optional<std::string> bytes_on_disk(const testing::TempFolder& client, const char* name) {
  const auto spellings = testing::spellings_of(client.path(), name);
  EXPECT_LE(spellings.size(), 1u) << name << " in several spellings";
  if (spellings.empty()) return std::nullopt;
  return client.read_file(spellings.front());
}

// How the manifest writes the runtime's entry and how the two files are spelt in the folder beforehand.
struct Spelling {
  const char* what;
  std::string entry;
  std::string active;
  std::string parked;
};

const Spelling spellings[] = {
    {"spelt as the engine names them", "d3d9.dll", active_name, parked_name},
    {"all in upper case", "D3D9.DLL", "D3D9.DLL", "D3D9.DLL.DXVK"},
    {"files in mixed case", "d3d9.dll", "D3d9.Dll", "d3d9.DLL.dxvk"},
};

struct Row {
  Content active;
  std::optional<Content> parked;  // nullopt: any
  std::optional<bool> wanted;     // nullopt: any
  std::optional<std::string> failure;
  // For the rows that succeed: the files afterwards.
  Content active_after = Content::absent;
  Content parked_after = Content::absent;
};

TEST(SelectDxvk, ActsByTheStateOfBothFilesAndTheWantedMode) {
  using enum Content;
  // clang-format off
  const Row rows[] = {
      // active   parked        wanted        failure               active after  parked after
      {known,   absent,       true,         std::nullopt,         known,        absent},
      {known,   absent,       false,        std::nullopt,         absent,       known},
      {known,   known,        true,         std::nullopt,         known,        known},
      {known,   known,        false,        std::nullopt,         absent,       known},
      {known,   unknown,      true,         std::nullopt,         known,        unknown},
      {known,   unknown,      false,        std::nullopt,         absent,       known},
      {unknown, std::nullopt, std::nullopt, unknown_text},
      {absent,  known,        true,         std::nullopt,         known,        absent},
      {absent,  known,        false,        std::nullopt,         absent,       known},
      {absent,  unknown,      std::nullopt, parked_unknown_text},
      {absent,  absent,       std::nullopt, missing_text},
  };
  // clang-format on
  for (const Spelling& spelling : spellings) {
    const VerifiedManifest manifest = manifest_with_runtime(spelling.entry);
    for (const Row& row : rows) {
      const std::vector<Content> parked_states =
          row.parked ? std::vector{*row.parked} : std::vector{absent, known, unknown};
      const std::vector<bool> wanted_modes = row.wanted ? std::vector{*row.wanted} : std::vector{true, false};
      for (const Content parked : parked_states) {
        for (const bool wanted : wanted_modes) {
          const std::string name = fmt::format("active {}, parked {}, wanted {}, {}", name_of(row.active),
                                               name_of(parked), wanted, spelling.what);
          const testing::TempFolder client;
          if (const auto bytes = bytes_for(active_name, row.active)) client.write_file(spelling.active, *bytes);
          if (const auto bytes = bytes_for(parked_name, parked)) client.write_file(spelling.parked, *bytes);

          const Status selected = select_dxvk(client.path(), manifest, wanted);

          EXPECT_EQ(testing::failure_text(selected), row.failure.value_or(testing::no_failure)) << name;
          // A failure leaves both files as they were.
          const Content active_after = row.failure ? row.active : row.active_after;
          const Content parked_after = row.failure ? parked : row.parked_after;
          EXPECT_EQ(bytes_on_disk(client, active_name), bytes_for(active_name, active_after)) << name;
          EXPECT_EQ(bytes_on_disk(client, parked_name), bytes_for(parked_name, parked_after)) << name;
        }
      }
    }
  }
}

TEST(SelectDxvk, FindsTheRuntimeEntryByItsWholePathInAnyCase) {
  {
    const testing::TempFolder client;
    client.write_file(active_name, runtime_bytes);
    ASSERT_TRUE(select_dxvk(client.path(), manifest_with_runtime("D3D9.DLL"), false));
    EXPECT_FALSE(client.exists(active_name));
    EXPECT_EQ(client.read_file(parked_name), runtime_bytes);
  }
  {
    // Another folder's d3d9.dll listed first with the runtime's digest is not the runtime entry.
    Manifest manifest = testing::valid_manifest();
    manifest.files.insert(manifest.files.begin(),
                          {"Extensions/Quorvane/d3d9.dll", runtime_bytes.size(), sha256_hex(runtime_bytes)});
    manifest.file_count += 1;
    manifest.total_size += runtime_bytes.size();
    const testing::TempFolder client;
    client.write_file(active_name, runtime_bytes);
    EXPECT_EQ(testing::failure_text(select_dxvk(client.path(), testing::verified(manifest), true)), unknown_text);
    EXPECT_EQ(client.read_file(active_name), runtime_bytes);
  }
}

TEST(SelectDxvk, RefusesAFolderOrALinkInEitherPlace) {
  const VerifiedManifest manifest = manifest_with_runtime();
  {
    const testing::TempFolder client;
    client.make_folder(active_name);
    client.write_file(parked_name, runtime_bytes);
    EXPECT_EQ(testing::failure_text(select_dxvk(client.path(), manifest, true)),
              fmt::format("Fichier client non sûr : {}", client / active_name));
    EXPECT_EQ(client.read_file(parked_name), runtime_bytes);
  }
  {
    const testing::TempFolder client;
    const std::string elsewhere = client.write_file("elsewhere/runtime", runtime_bytes);
    client.write_file(active_name, runtime_bytes);
    client.make_symlink(parked_name, elsewhere);
    EXPECT_EQ(testing::failure_text(select_dxvk(client.path(), manifest, false)),
              fmt::format("Fichier client non sûr : {}", client / parked_name));
    EXPECT_EQ(client.read_file(active_name), runtime_bytes);
    EXPECT_EQ(client.read_file("elsewhere/runtime"), runtime_bytes);
  }
  {
    const testing::TempFolder outer;
    const std::string real = outer.make_folder("real");
    outer.write_file("real/d3d9.dll", runtime_bytes);
    const std::string link = outer.make_symlink("client", real);
    EXPECT_EQ(testing::failure_text(select_dxvk(link, manifest, false)),
              "Le dossier du client ne doit pas être un lien.");
    EXPECT_EQ(outer.read_file("real/d3d9.dll"), runtime_bytes);
  }
}

// The parked file alone cannot be read. An unknown active file would decide the outcome by itself, but the
// parked file is tested too before anything is decided, so its failure is the one reported.
TEST(SelectDxvk, TestsBothFilesBeforeDeciding) {
  const testing::TempFolder client;
  client.write_file(active_name, other_active_bytes);
  const std::string parked = client.write_file(parked_name, runtime_bytes);
  ASSERT_EQ(chmod(parked.c_str(), 0), 0);
  const VerifiedManifest manifest = manifest_with_runtime();
  ASSERT_TRUE(testing::without_permission_override([&] {
    EXPECT_EQ(testing::failure_text(select_dxvk(client.path(), manifest, true)),
              fmt::format("Lecture de {} impossible : {}", parked, platform::os_error_text(EACCES)));
  }));
}

// A folder whose path leaves room for "/d3d9.dll" within the system's limit on path length, but not for
// "/d3d9.dll.dxvk" and its closing NUL: only the parked file cannot be looked at.
std::string folder_too_deep_for_the_parked_name(const testing::TempFolder& root) {
  const std::size_t length = PATH_MAX - std::string_view("/d3d9.dll.dxvk").size();
  std::string path = root.path();
  while (length - path.size() > 250) path += "/" + std::string(200, 'd');
  path += "/" + std::string(length - path.size() - 1, 'd');
  std::filesystem::create_directories(path);
  return path;
}

// A file that cannot be looked at or read is neither the runtime nor its absence: the selection stops with the
// failure, and the active runtime, which the wanted mode would otherwise park, stays where it is.
TEST(SelectDxvk, StopsOnAFileItCannotInspectOrRead) {
  const testing::TempFolder root;
  struct Case {
    const char* name;
    std::string client_dir;
    std::string locked;  // given locked_mode for the selection; none when empty
    mode_t locked_mode;
    std::string failure;
  };
  const std::string shallow = root.make_folder("shallow");
  const std::string deep = folder_too_deep_for_the_parked_name(root);
  const std::string shallow_active = shallow + "/" + active_name;
  const Case cases[] = {
      {"the active file cannot be read", shallow, shallow_active, 0,
       fmt::format("Lecture de {} impossible : {}", shallow_active, platform::os_error_text(EACCES))},
      {"the client folder cannot be searched", shallow, shallow, 0600,
       fmt::format("Inspection de {} impossible : {}", shallow_active, platform::os_error_text(EACCES))},
      {"the parked name is too long", deep, "", 0,
       fmt::format("Inspection de {}/{} impossible : {}", deep, parked_name, platform::os_error_text(ENAMETOOLONG))},
  };
  const VerifiedManifest manifest = manifest_with_runtime();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string active = c.client_dir + "/" + active_name;
    std::ofstream(active, std::ios::binary) << runtime_bytes;
    struct stat former {};
    if (!c.locked.empty()) {
      ASSERT_EQ(stat(c.locked.c_str(), &former), 0);
      ASSERT_EQ(chmod(c.locked.c_str(), c.locked_mode), 0);
    }
    Status selected;
    ASSERT_TRUE(testing::without_permission_override([&] { selected = select_dxvk(c.client_dir, manifest, false); }));
    if (!c.locked.empty()) {
      ASSERT_EQ(chmod(c.locked.c_str(), former.st_mode & 07777), 0);
    }

    EXPECT_EQ(testing::failure_text(selected), c.failure);
    std::ifstream kept(active, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), runtime_bytes);
    std::error_code too_long;  // a name the system refuses cannot exist either
    EXPECT_FALSE(std::filesystem::exists(c.client_dir + "/" + parked_name, too_long));
  }
}

// A file with another file mounted over it can be neither removed nor renamed (EBUSY): the one way to make the
// action itself fail after every test passed. Mounting needs root.
class MountedRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    client.write_file(active_name, runtime_bytes);
    const std::string source = outside.write_file("runtime", runtime_bytes);
    if (mount(source.c_str(), (client / active_name).c_str(), nullptr, MS_BIND, nullptr) != 0) {
      GTEST_SKIP() << "cannot bind-mount a file here (" << std::strerror(errno) << "); needs root";
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2((client / active_name).c_str(), MNT_DETACH);
  }

  testing::TempFolder outside;
  testing::TempFolder client;
  bool mounted = false;
};

TEST_F(MountedRuntime, RemovalFailureNamesTheActiveFile) {
  client.write_file(parked_name, runtime_bytes);
  EXPECT_EQ(
      testing::failure_text(select_dxvk(client.path(), manifest_with_runtime(), false)),
      fmt::format("Désactivation de DXVK impossible ({}): {}", client / active_name, platform::os_error_text(EBUSY)));
  EXPECT_EQ(client.read_file(active_name), runtime_bytes);
  EXPECT_EQ(client.read_file(parked_name), runtime_bytes);
}

TEST_F(MountedRuntime, MoveFailurePassesUnchanged) {
  EXPECT_EQ(testing::failure_text(select_dxvk(client.path(), manifest_with_runtime(), false)),
            fmt::format("Remplacement atomique impossible : {}", platform::os_error_text(EBUSY)));
  EXPECT_EQ(client.read_file(active_name), runtime_bytes);
  EXPECT_FALSE(client.exists(parked_name));
}

}  // namespace
}  // namespace quorvane::updater
