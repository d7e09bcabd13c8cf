/*
 * Tests the client-folder helpers on real files: the check of the client folder, the resolution of
 * a manifest path inside it, the inspection of a local file, the atomic write through a temporary,
 * the replace step and the suffix helper. Each test builds a fixture in a TempFolder and compares
 * failure_text of the result with the exact French message expected, which includes the operating
 * system's error text. Some tests drop the right to bypass permissions, mount a small scratch file
 * system or force one system call to fail. They skip themselves when the environment refuses this.
 */
#include "updater/client_folder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "support/failing_system_call.h"
#include "support/file_rights.h"
#include "support/failure_text.h"
#include "support/scratch_mount.h"
#include "support/temp_folder.h"
#include "unit/updater/spellings.h"
#include "updater/errors.h"
#include "updater/path_rules.h"

namespace quorvane::updater {
namespace {

using platform::os_error_text;
using testing::failure_text;
using testing::no_failure;
using testing::run_with_failing_system_call;
using testing::ScratchMount;
using testing::without_permission_override;
using testing::TempFolder;

// 300 bytes exceeds the 255-byte limit on one path component, so any lookup through this name
// fails with ENAMETOOLONG before the disk is consulted.
const std::string name_too_long(300, 'n');

// An ASSERT failing here only returns from this helper; the calling test goes on and fails later
// on the missing FIFO.
void make_fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno); }

// metadata_no_follow reads the entry itself, so a link to a folder is not counted; an absent or
// unreadable entry gives false.
bool is_real_folder(const std::string& path) {
  const auto metadata = platform::metadata_no_follow(path);
  return metadata && metadata->is_real_folder();
}

// --- check_client_dir ---

TEST(CheckClientDir, AcceptsARealFolderWithOrWithoutTrailingSlash) {
  const TempFolder folder;
  // The folder is given in both spellings, bare and with a trailing slash, and both must pass.
  EXPECT_EQ(failure_text(check_client_dir(folder.path())), no_failure);
  EXPECT_EQ(failure_text(check_client_dir(folder.path() + "/")), no_failure);
}

// Every entry that exists but is not a real folder gets the same text, whatever it points to. A
// failed lookup instead carries the OS error: ENOENT, ENOTDIR or ENAMETOOLONG.
TEST(CheckClientDir, RefusesEverythingButARealFolder) {
  const TempFolder folder;
  const TempFolder elsewhere;
  folder.write_file("file", "x");
  folder.make_folder("game");
  folder.make_symlink("link-inside", folder / "game");
  folder.make_symlink("link-outside", elsewhere.path());
  folder.make_symlink("dangling", folder / "missing");
  make_fifo(folder / "fifo");
  const std::string not_a_folder = "Le dossier du client ne doit pas être un lien.";
  const std::pair<std::string, std::string> cases[] = {
      {folder / "file", not_a_folder},
      {folder / "link-inside", not_a_folder},
      {folder / "link-outside", not_a_folder},
      {folder / "link-outside/", not_a_folder},  // a trailing slash must not let the link through
      {folder / "dangling", not_a_folder},
      {folder / "fifo", not_a_folder},
      {folder / "missing", "Dossier du client inaccessible : " + os_error_text(ENOENT)},
      {folder / "file/inside", "Dossier du client inaccessible : " + os_error_text(ENOTDIR)},
      {folder / name_too_long, "Dossier du client inaccessible : " + os_error_text(ENAMETOOLONG)},
  };
  // Streaming the path after the check names the failing case in the test output.
  for (const auto& [path, text] : cases) EXPECT_EQ(failure_text(check_client_dir(path)), text) << path;
}

// --- resolve_client_path ---

TEST(ResolveClientPath, ReturnsThePathWithoutCreatingAnythingWhenAskedNotTo) {
  const TempFolder client;
  const std::pair<std::string, std::string> cases[] = {
      {"Wow.exe", client / "Wow.exe"},
      {"Data/frFR/realmlist.wtf", client / "Data/frFR/realmlist.wtf"},
  };
  for (const auto& [manifest_path, local] : cases) {
    // With create_missing false the result is only the client folder joined with the manifest
    // path.
    const auto resolved = resolve_client_path(client.path(), manifest_path, false);
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, local);
  }
  // The manifest path passed through Data, yet no Data folder appeared.
  EXPECT_FALSE(client.exists("Data"));
  // A trailing slash on the client folder does not produce a doubled slash in the result.
  EXPECT_EQ(*resolve_client_path(client.path() + "/", "Wow.exe", false), client / "Wow.exe");
}

TEST(ResolveClientPath, CreatesTheMissingFoldersOnTheWayButNotTheFile) {
  const TempFolder client;
  client.make_folder("Data");
  // Only Data exists beforehand, so frFR and Interface must both be created, in that order.
  const auto resolved = resolve_client_path(client.path(), "Data/frFR/Interface/realmlist.wtf", true);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, client / "Data/frFR/Interface/realmlist.wtf");
  EXPECT_TRUE(is_real_folder(client / "Data/frFR"));
  EXPECT_TRUE(is_real_folder(client / "Data/frFR/Interface"));
  // The last component is the file; it is left for the caller to write.
  EXPECT_FALSE(client.exists("Data/frFR/Interface/realmlist.wtf"));
}

TEST(ResolveClientPath, PassesThePathRuleFailureOnUnchanged) {
  const TempFolder client;
  // Parent escape, absolute path, empty segment, backslash and empty text each break a path rule.
  for (const char* manifest_path : {"../Wow.exe", "/etc/passwd", "Data//x", "Data\\x", ""}) {
    const auto rule = check_client_path(manifest_path);
    ASSERT_FALSE(rule) << manifest_path;
    // The resolution returns the path-rule error text unchanged. The check on Data after the loop
    // shows that this happens before anything on disk is touched.
    EXPECT_EQ(failure_text(resolve_client_path(client.path(), manifest_path, true)), rule.error()) << manifest_path;
  }
  EXPECT_FALSE(client.exists("Data"));
}

// One refusal case: a label for the output, the manifest path to resolve and the exact text
// expected. Two tests share it.
struct UnsafeSpot {
  const char* what;
  const char* manifest_path;
  std::string text;
};

// Whatever sits in the way, with or without creation, nothing is created inside or outside the client folder.
TEST(ResolveClientPath, RefusesLinksAndNonFoldersAtEverySpot) {
  const TempFolder client;
  const TempFolder elsewhere;
  client.make_folder("inside");
  // Plain is never made first; the test relies on write_file creating it as the parent of Data.
  client.write_file("Plain/Data", "a file named Data");
  client.make_symlink("Inner/Data", client / "inside");
  client.make_symlink("Outer/Data", elsewhere.path());
  client.make_folder("Deep/Data");
  // Deep/Data is a real folder, so the walk passes it and must refuse the link one level deeper.
  client.make_symlink("Deep/Data/frFR", elsewhere.path());
  client.make_folder("Fifo");
  make_fifo(client / "Fifo/Data");
  // A folder stands where the manifest expects its file, which brings the file message rather than
  // the folder message.
  client.make_folder("Folder/Wow.exe");
  client.write_file("Files/target", "x");
  client.make_symlink("Files/link", client / "Files/target");
  client.make_symlink("Files/dangling", client / "missing");
  make_fifo(client / "Files/fifo");
  // A middle component that fails gives the folder message and the last component gives the file
  // message. Each message names the first entry in the walk that failed.
  const UnsafeSpot cases[] = {
      {"plain file as a folder", "Plain/Data/frFR/realmlist.wtf", "Dossier client non sûr : " + client / "Plain/Data"},
      {"link to a folder inside", "Inner/Data/frFR/realmlist.wtf", "Dossier client non sûr : " + client / "Inner/Data"},
      {"link to a folder outside", "Outer/Data/frFR/realmlist.wtf",
       "Dossier client non sûr : " + client / "Outer/Data"},
      {"link deeper down", "Deep/Data/frFR/realmlist.wtf", "Dossier client non sûr : " + client / "Deep/Data/frFR"},
      {"FIFO as a folder", "Fifo/Data/x", "Dossier client non sûr : " + client / "Fifo/Data"},
      {"folder as the file", "Folder/Wow.exe", "Fichier client non sûr : " + client / "Folder/Wow.exe"},
      {"link as the file", "Files/link", "Fichier client non sûr : " + client / "Files/link"},
      {"dangling link as the file", "Files/dangling", "Fichier client non sûr : " + client / "Files/dangling"},
      {"FIFO as the file", "Files/fifo", "Fichier client non sûr : " + client / "Files/fifo"},
  };
  // Both modes must give the same text, so the refusal comes before any folder is created along
  // the path.
  for (const bool create_missing : {false, true}) {
    for (const auto& c : cases) {
      EXPECT_EQ(failure_text(resolve_client_path(client.path(), c.manifest_path, create_missing)), c.text)
          << c.what << ", create_missing " << create_missing;
    }
  }
  // Creating frFR through Inner/Data would have put it in inside; through the outer links, in
  // elsewhere.
  EXPECT_FALSE(client.exists("inside/frFR"));
  EXPECT_FALSE(elsewhere.exists("frFR"));
  EXPECT_FALSE(elsewhere.exists("realmlist.wtf"));
  // The link Files/link was only refused, so its target still holds its content.
  EXPECT_EQ(client.read_file("Files/target"), "x");
}

TEST(ResolveClientPath, AFolderThatCannotBeReadIsNotTakenForAMissingOne) {
  const TempFolder client;
  // The folder component is too long to inspect, so with create_missing it must not be taken for a
  // missing folder to create.
  const std::string long_folder = "Data/" + name_too_long;
  EXPECT_EQ(failure_text(resolve_client_path(client.path(), long_folder + "/realmlist.wtf", true)),
            "Inspection de " + client / long_folder + " impossible : " + os_error_text(ENAMETOOLONG));
  // The file's own metadata failing is left to the caller's inspection.
  const auto resolved = resolve_client_path(client.path(), "Data/" + name_too_long, false);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, client / ("Data/" + name_too_long));
}

TEST(ResolveClientPath, AFolderWithoutAccessGivesTheOsErrorFive) {
  const TempFolder client;
  client.make_folder("Data/frFR");
  // With mode 0 on Data, looking up frFR inside it fails with EACCES for a process that cannot
  // bypass permissions.
  ASSERT_EQ(::chmod((client / "Data").c_str(), 0), 0);
  std::string resolved;
  if (!without_permission_override(
          [&] { resolved = failure_text(resolve_client_path(client.path(), "Data/frFR/realmlist.wtf", true)); })) {
    // A process that can bypass permissions would find frFR and pass, so the test is skipped
    // rather than failed.
    GTEST_SKIP() << "the right to bypass file permissions could not be dropped";
  }
  // The message names the entry whose inspection failed, Data/frFR, not the locked Data.
  EXPECT_EQ(resolved, "Inspection de " + client / "Data/frFR" + " impossible : " + os_error_text(EACCES));
}

TEST(ResolveClientPath, AFolderThatCannotBeCreatedStopsTheResolution) {
  const TempFolder client;
  std::string error_condition;
  // The refusal of the mount is only consulted for root; other users rely on the mode change
  // below.
  const ScratchMount read_only(client.path(), MS_RDONLY, "size=64k");
  // Root bypasses mode bits, so only a read-only mount stops it from creating a folder. Anyone
  // else is stopped by removing write permission.
  if (::geteuid() == 0) {
    if (!read_only.refusal().empty()) GTEST_SKIP() << read_only.refusal();
    error_condition = os_error_text(EROFS);
  } else {
    ASSERT_EQ(::chmod(client.path().c_str(), 0555), 0);
    error_condition = os_error_text(EACCES);
  }
  // The first folder to create, Data, fails, and the resolution stops there with that folder
  // named.
  EXPECT_EQ(failure_text(resolve_client_path(client.path(), "Data/frFR/realmlist.wtf", true)),
            "Création du dossier " + client / "Data" + " impossible : " + error_condition);
}

TEST(ResolveClientPath, ShowsBytesThatAreNotUtf8AsReplacementCharacters) {
  const TempFolder parent;
  // The client folder's name ends in a byte that is not valid UTF-8. A plain file named Data
  // inside it makes the walk fail at once.
  const std::string client = parent.make_folder("Jeu\xFF");
  parent.write_file("Jeu\xFF/Data", "a file");
  // Only the invalid byte is shown as U+FFFD; the rest of the path keeps its text.
  EXPECT_EQ(failure_text(resolve_client_path(client, "Data/x", false)),
            "Dossier client non sûr : " + parent.path() + "/Jeu\uFFFD/Data");
}

// --- inspect_local_file ---

TEST(InspectLocalFile, GivesTheSizeOfAPlainFileAndNothingWhenAbsent) {
  const TempFolder folder;
  folder.write_file("empty", "");
  folder.write_file("file", "five!");
  // An empty file gives 0, not nothing. A missing parent or a parent that is a file both count as
  // absent rather than as an error.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {folder / "empty", 0},
      {folder / "file", 5},
      {folder / "missing", std::nullopt},
      {folder / "missing/file", std::nullopt},
      {folder / "file/inside", std::nullopt},
  };
  for (const auto& [path, size] : cases) {
    const auto inspected = inspect_local_file(path);
    // Every case here must succeed, with a size or with nothing.
    ASSERT_TRUE(inspected) << inspected.error();
    EXPECT_EQ(*inspected, size) << path;
  }
}

// A folder, a link to a file, a link to a folder and a FIFO all get one refusal text. Only a
// failed lookup gives the inspection text with its OS error.
TEST(InspectLocalFile, RefusesFoldersAndLinksWithoutOpeningThem) {
  const TempFolder folder;
  folder.make_folder("Wow.exe");
  folder.write_file("target", "x");
  folder.make_symlink("link", folder / "target");
  folder.make_symlink("folder-link", folder / "Wow.exe");
  make_fifo(folder / "fifo");
  const std::pair<std::string, std::string> cases[] = {
      {folder / "Wow.exe", "Chemin local non sûr : " + folder / "Wow.exe"},
      {folder / "link", "Chemin local non sûr : " + folder / "link"},
      {folder / "folder-link", "Chemin local non sûr : " + folder / "folder-link"},
      {folder / "fifo", "Chemin local non sûr : " + folder / "fifo"},
      {folder / name_too_long,
       "Inspection de " + folder / name_too_long + " impossible : " + os_error_text(ENAMETOOLONG)},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(failure_text(inspect_local_file(path)), text) << path;
}

TEST(InspectLocalFile, AFolderWithoutAccessGivesTheOsErrorFive) {
  const TempFolder folder;
  folder.write_file("locked/file", "x");
  // Unlike a missing parent, a parent that cannot be searched is an error, because the file may
  // still be there.
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0), 0);
  std::string inspected;
  if (!without_permission_override([&] { inspected = failure_text(inspect_local_file(folder / "locked/file")); })) {
    GTEST_SKIP() << "the right to bypass file permissions could not be dropped";
  }
  EXPECT_EQ(inspected, "Inspection de " + folder / "locked/file" + " impossible : " + os_error_text(EACCES));
}

// --- write_atomic ---

TEST(WriteAtomic, ReplacesTheTargetWholeAndLeavesNoTemporary) {
  const TempFolder folder;
  folder.write_file("replaced", "former content, longer than the new one");
  const std::pair<const char*, std::string> cases[] = {
      {"created", std::string("new\0content\n", 12)},
      {"replaced", "new"},
      {"emptied", ""},
  };
  // The temporary is the target's name plus ".velk.part". No temporary may remain after a success.
  for (const auto& [name, bytes] : cases) {
    ASSERT_EQ(failure_text(write_atomic(folder / name, bytes)), no_failure) << name;
    // "replaced" was longer before, so reading back exactly "new" shows that no tail of the former
    // content survived.
    EXPECT_EQ(folder.read_file(name), bytes) << name;
    EXPECT_FALSE(folder.exists(std::string(name) + ".velk.part")) << name;
  }
}

TEST(WriteAtomic, TruncatesAndReusesALeftoverTemporary) {
  const TempFolder folder;
  folder.write_file("state.json", "old");
  // A longer leftover temporary must be truncated before reuse, or its tail would end up in the
  // target.
  folder.write_file("state.json.velk.part", "a long leftover of an interrupted write");
  ASSERT_EQ(failure_text(write_atomic(folder / "state.json", "{}\n")), no_failure);
  EXPECT_EQ(folder.read_file("state.json"), "{}\n");
  EXPECT_FALSE(folder.exists("state.json.velk.part"));
}

TEST(WriteAtomic, RefusesATemporaryThatIsNotAPlainFileAndLeavesTheTarget) {
  const TempFolder folder;
  const TempFolder elsewhere;
  elsewhere.write_file("victim", "not yours");
  const char* const kinds[] = {"folder", "link to a file", "link to a folder", "dangling link", "FIFO"};
  // Each kind names both the target and, with the suffix, its temporary, so the cases do not
  // collide within the one folder.
  for (const std::string kind : kinds) {
    const std::string target = folder.write_file(kind, "former");
    const std::string temporary = target + ".velk.part";
    if (kind == "folder") folder.make_folder(kind + ".velk.part");
    if (kind == "link to a file") folder.make_symlink(kind + ".velk.part", elsewhere / "victim");
    if (kind == "link to a folder") folder.make_symlink(kind + ".velk.part", elsewhere.path());
    // A dangling link would create its missing target if it were opened for writing.
    if (kind == "dangling link") folder.make_symlink(kind + ".velk.part", elsewhere / "created");
    if (kind == "FIFO") make_fifo(temporary);

    // The message names the temporary. The target must still read "former" because the replace
    // never ran.
    EXPECT_EQ(failure_text(write_atomic(target, "new")), "Fichier temporaire non sûr : " + temporary) << kind;
    EXPECT_EQ(folder.read_file(kind), "former") << kind;
  }
  // Nothing was written through any of the links, and no file was created at the dangling link's
  // target.
  EXPECT_EQ(elsewhere.read_file("victim"), "not yours");
  EXPECT_FALSE(elsewhere.exists("created"));
  EXPECT_FALSE(elsewhere.exists("new"));
}

// The target is replaced as an entry; what a link there pointed to is never written.
TEST(WriteAtomic, ReplacesALinkAtTheTargetInsteadOfWritingThroughIt) {
  const TempFolder folder;
  const TempFolder elsewhere;
  // write_file returns the path it wrote, which becomes the link's target.
  folder.make_symlink("realmlist.wtf", elsewhere.write_file("victim", "not yours"));
  ASSERT_EQ(failure_text(write_atomic(folder / "realmlist.wtf", "set realmlist x\n")), no_failure);
  EXPECT_EQ(elsewhere.read_file("victim"), "not yours");
  // The entry read without following links must now show attributes of 0, unlike the link that
  // stood at this name before.
  EXPECT_EQ(platform::metadata_no_follow(folder / "realmlist.wtf")->attributes, 0u);
  EXPECT_EQ(folder.read_file("realmlist.wtf"), "set realmlist x\n");
}

TEST(WriteAtomic, NamesTheTargetWhenTheTemporaryCannotBeOpened) {
  const TempFolder folder;
  // 250 bytes plus the 10-byte ".velk.part" make 260 bytes, so only the temporary's name is too
  // long.
  const std::string long_target = folder / std::string(250, 't');  // its temporary's name exceeds 255 bytes
  const std::pair<std::string, std::string> cases[] = {
      {folder / "missing/state.json",
       "Écriture de " + folder / "missing/state.json" + " impossible : " + os_error_text(ENOENT)},
      {long_target, "Écriture de " + long_target + " impossible : " + os_error_text(ENAMETOOLONG)},
  };
  for (const auto& [target, text] : cases) EXPECT_EQ(failure_text(write_atomic(target, "x")), text);
  // No missing parent folder is created on the way.
  EXPECT_FALSE(folder.exists("missing"));
}

TEST(WriteAtomic, KeepsTheTemporaryWhenTheReplaceFails) {
  const TempFolder folder;
  // Renaming a file over a folder fails with EISDIR; the file inside keeps the folder non-empty.
  folder.write_file("Wow.exe/inside", "x");  // a non-empty folder cannot be replaced by a file
  EXPECT_EQ(failure_text(write_atomic(folder / "Wow.exe", "new")),
            "Remplacement atomique impossible : " + os_error_text(EISDIR));
  // The temporary keeps the new bytes after the failed replace, and the folder is left whole.
  EXPECT_EQ(folder.read_file("Wow.exe.velk.part"), "new");
  EXPECT_EQ(folder.read_file("Wow.exe/inside"), "x");
}

TEST(WriteAtomic, AFailedFlushKeepsTheFormerTarget) {
  const TempFolder folder;
  folder.write_file("state.json", "former");
  Status written;
  // run_with_failing_system_call makes fsync fail with EIO during the write and returns a refusal
  // text if it cannot arrange this.
  const std::string refusal =
      run_with_failing_system_call(__NR_fsync, EIO, [&] { written = write_atomic(folder / "state.json", "new"); });
  if (!refusal.empty()) GTEST_SKIP() << refusal;
  // The failure comes before the replace, so the target keeps its former content and the temporary
  // holds the new bytes.
  EXPECT_EQ(failure_text(written),
            "Synchronisation de " + folder / "state.json" + " impossible : " + os_error_text(EIO));
  EXPECT_EQ(folder.read_file("state.json"), "former");
  EXPECT_EQ(folder.read_file("state.json.velk.part"), "new");
}

TEST(WriteAtomic, AFullDiskIsReportedAsSuchAndKeepsTheFormerTarget) {
  const TempFolder folder;
  const std::string disk = folder.make_folder("disk");
  // The 64k size limits the mount; the 256 KiB write below cannot fit.
  const ScratchMount small(disk, 0, "size=64k");
  if (!small.refusal().empty()) GTEST_SKIP() << small.refusal();
  const std::string target = disk + "/realmlist.wtf";
  // The first small write must succeed so that a former target exists to keep.
  ASSERT_EQ(failure_text(write_atomic(target, "former")), no_failure);

  const auto written = write_atomic(target, std::string(256 * 1024, 'x'));
  EXPECT_EQ(failure_text(written), "Écriture de " + target + " impossible : " + os_error_text(ENOSPC));
  // The text must carry this code, on which the check of classify_error for "disk_full" below also
  // relies.
  EXPECT_NE(failure_text(written).find("(os error 112)"), std::string::npos);
  EXPECT_EQ(classify_error(failure_text(written)).code, "disk_full");
  EXPECT_EQ(folder.read_file("disk/realmlist.wtf"), "former");
  // The temporary is left behind as in the other failures after it was opened.
  EXPECT_TRUE(folder.exists("disk/realmlist.wtf.velk.part"));
}

// --- replace_file and path_with_suffix ---

TEST(ReplaceFile, MovesTheSourceIntoTheTargetsPlace) {
  const TempFolder folder;
  folder.write_file("Wow.exe", "old");
  // The source is the temporary written beside the target, named as write_atomic names it.
  ASSERT_EQ(failure_text(replace_file(folder.write_file("Wow.exe.velk.part", "new"), folder / "Wow.exe")), no_failure);
  EXPECT_EQ(folder.read_file("Wow.exe"), "new");
  EXPECT_FALSE(folder.exists("Wow.exe.velk.part"));
}

TEST(ReplaceFile, AFailureNamesNoPath) {
  const TempFolder folder;
  folder.write_file("Wow.exe", "old");
  // A missing source gives ENOENT; the text names neither path, and the target keeps its content.
  EXPECT_EQ(failure_text(replace_file(folder / "missing", folder / "Wow.exe")),
            "Remplacement atomique impossible : " + os_error_text(ENOENT));
  EXPECT_EQ(folder.read_file("Wow.exe"), "old");
}

TEST(PathWithSuffix, AppendsToTheLastComponent) {
  // The suffix joins the last component's text with no separator, with or without leading folders.
  EXPECT_EQ(path_with_suffix("/games/wow/.velk-update/state.json", ".velk.part"),
            "/games/wow/.velk-update/state.json.velk.part");
  EXPECT_EQ(path_with_suffix("Wow.exe", ".partial"), "Wow.exe.partial");
}

// --- the client folder as the game sees it: "." and ".." gone from its text, names in any letter case ---

// Windows removes "." and ".." from a path's text before it looks anything up, so a ".." never leads out of a
// link that the check would otherwise have seen.
TEST(CheckClientDir, JudgesTheFolderTextWithoutItsDotSegments) {
  const TempFolder folder;
  const TempFolder elsewhere;
  folder.make_folder("game/sub");
  folder.write_file("file", "x");
  elsewhere.make_folder("sub");
  folder.make_symlink("link-outside", elsewhere.path());
  const std::string not_a_folder = "Le dossier du client ne doit pas être un lien.";
  // Dot segments are removed from the text before anything is looked up. So link-outside/sub/..
  // becomes link-outside and is refused. missing/.. and file/.. vanish even though the kernel
  // would fail to pass through them.
  const std::pair<std::string, std::string> cases[] = {
      {folder / "link-outside/sub/..", not_a_folder},
      {folder / "game/../link-outside/.", not_a_folder},
      {folder / "game/sub/..", no_failure},
      {folder / "game/./sub/../.", no_failure},
      {folder / "missing/../game", no_failure},
      {folder / "file/../game", no_failure},
      {folder / "game/sub/../../missing", "Dossier du client inaccessible : " + os_error_text(ENOENT)},
  };
  for (const auto& [path, text] : cases) EXPECT_EQ(failure_text(check_client_dir(path)), text) << path;
}

TEST(ResolveClientPath, BuildsOnTheFolderTextWithoutItsDotSegments) {
  const TempFolder client;
  client.make_folder("game/sub");
  // The result carries the text without dot segments: game/sub/../ resolves as game.
  EXPECT_EQ(resolve_client_path(client / "game/sub/../", "Wow.exe", false), client / "game/Wow.exe");
  EXPECT_EQ(resolve_client_path(client / "./game/./sub/..", "Data/x.MPQ", true), client / "game/Data/x.MPQ");
  // Data is created under game, the folder the text names after removal, and not under sub.
  EXPECT_TRUE(is_real_folder(client / "game/Data"));
  EXPECT_FALSE(client.exists("game/sub/Data"));
}

// One letter-case lookup. The expected path uses the spelling the resolution should return, which
// may be the disk's or the manifest's.
struct SpellingCase {
  const char* what;
  std::vector<std::string> on_disk;  // files written before the lookup
  const char* manifest_path;
  std::string resolved;  // relative to the client folder
};

// A component is matched in another case only when its exact spelling is missing. A missing file
// keeps the manifest's spelling inside a folder found in another case.
TEST(ResolveClientPath, FindsEachPartInAnyLetterCaseWhenItsExactSpellingIsMissing) {
  const SpellingCase cases[] = {
      {"file in upper case", {"WOW.EXE"}, "Wow.exe", "WOW.EXE"},
      {"folders and file each in another case",
       {"data/FRFR/Realmlist.WTF"},
       "Data/frFR/realmlist.wtf",
       "data/FRFR/Realmlist.WTF"},
      {"missing file in a folder of another case", {"DATA/other.MPQ"}, "Data/common.MPQ", "DATA/common.MPQ"},
      {"the exact spelling wins", {"Wow.exe", "WOW.EXE"}, "Wow.exe", "Wow.exe"},
      {"the exact folder wins", {"Data/other.MPQ", "DATA/common.MPQ"}, "Data/common.MPQ", "Data/common.MPQ"},
      {"nothing in any case: the manifest's spelling", {"Data/other.MPQ"}, "Data/common.MPQ", "Data/common.MPQ"},
      // Simple upper-case mappings beyond ASCII: long s is S, dotless i is I; the Kelvin sign is already upper
      // case and stays apart from K.
      {"long s", {"Data/patch-\u017F.MPQ"}, "Data/patch-S.MPQ", "Data/patch-\u017F.MPQ"},
      {"dotless i", {"Data/patch-\u0131.MPQ"}, "Data/patch-I.MPQ", "Data/patch-\u0131.MPQ"},
      {"Kelvin sign", {"Data/patch-\u212A.MPQ"}, "Data/patch-k.MPQ", "Data/patch-k.MPQ"},
      // An overlong form of 'w' is not UTF-8: it names nothing but itself.
      {"name that is not UTF-8", {"\xC1\xB7OW.EXE"}, "Wow.exe", "Wow.exe"},
  };
  for (const auto& c : cases) {
    // A fresh client folder for each case keeps one case's files out of the next case.
    const TempFolder client;
    for (const auto& file : c.on_disk) client.write_file(file, "x");
    EXPECT_EQ(resolve_client_path(client.path(), c.manifest_path, false), client / c.resolved) << c.what;
  }
}

TEST(ResolveClientPath, CreatesMissingFoldersInsideTheSpellingThatStandsThere) {
  const TempFolder client;
  client.make_folder("DATA");
  // The existing DATA is used and frFR is created inside it in the manifest's spelling.
  EXPECT_EQ(resolve_client_path(client.path(), "Data/frFR/realmlist.wtf", true), client / "DATA/frFR/realmlist.wtf");
  // The second manifest path spells both folders differently again. It must find DATA and the frFR
  // created by the first call.
  EXPECT_EQ(resolve_client_path(client.path(), "data/FRFR/locale-frFR.MPQ", true),
            client / "DATA/frFR/locale-frFR.MPQ");
  // Exactly one spelling of each folder exists, so no second folder was created beside the one
  // that stood there.
  EXPECT_EQ(testing::spellings_of(client.path(), "data"), std::vector<std::string>{"DATA"});
  EXPECT_EQ(testing::spellings_of(client / "DATA", "frfr"), std::vector<std::string>{"frFR"});
}

// The game cannot tell two spellings of one name apart either: when neither is the one asked for, nothing says
// which of them it reads, so the place is refused like a link. Nothing is created beside them or through them.
TEST(ResolveClientPath, RefusesANameSpelledSeveralWaysOrLinkedInAnotherCase) {
  const TempFolder client;
  const TempFolder elsewhere;
  client.write_file("Twice/DATA/x", "x");
  client.write_file("Twice/data/x", "x");
  client.write_file("Files/WOW.EXE", "MZ");
  client.write_file("Files/wow.exe", "MZ");
  client.make_symlink("Linked/DATA", elsewhere.path());
  client.make_symlink("Linked/WOW.EXE", elsewhere.write_file("Wow.exe", "MZ"));
  // The two ambiguous cases name the manifest's spelling because no single entry was chosen. A
  // single link found in another case is named in its spelling on disk.
  const UnsafeSpot cases[] = {
      {"two spellings of a folder", "Twice/Data/frFR/realmlist.wtf",
       "Dossier client non sûr : " + client / "Twice/Data"},
      {"two spellings of the file", "Files/Wow.exe", "Fichier client non sûr : " + client / "Files/Wow.exe"},
      {"a link in another case as a folder", "Linked/Data/frFR/realmlist.wtf",
       "Dossier client non sûr : " + client / "Linked/DATA"},
      {"a link in another case as the file", "Linked/Wow.exe", "Fichier client non sûr : " + client / "Linked/WOW.EXE"},
  };
  // As with UnsafeSpot above, both modes must refuse with the same text before any creation.
  for (const bool create_missing : {false, true}) {
    for (const auto& c : cases) {
      EXPECT_EQ(failure_text(resolve_client_path(client.path(), c.manifest_path, create_missing)), c.text)
          << c.what << ", create_missing " << create_missing;
    }
  }
  // Nothing was created in the manifest's spelling beside the two spellings or the link, and
  // nothing was created through the link in elsewhere.
  EXPECT_FALSE(client.exists("Twice/Data"));
  EXPECT_FALSE(client.exists("Linked/Data"));
  EXPECT_FALSE(elsewhere.exists("frFR"));
}

}  // namespace
}  // namespace quorvane::updater
