/*
 * Tests the POSIX side of the platform file layer against real entries made in a fresh TempFolder
 * per test, including links, FIFOs and sockets. Successful calls are checked by their results and
 * by file contents read back. Failures are checked by the errno and not_found() that the error
 * carries. Many tests also confirm that entries an operation must not touch still hold their old
 * content. A test that changes the umask, or the TMPDIR fixture, puts the old value back; chmod on
 * a folder is reverted in one test and not in the root-only one.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/os_error.h"
#include "support/file_rights.h"
#include "support/temp_folder.h"

namespace quorvane::platform {
namespace {

using testing::TempFolder;

// Views the characters as bytes without copying, which is what write_all takes.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span{text}); }

// Stops at the first read that fails or returns 0, so a failing read shows up as a shorter string
// rather than as an error.
std::string read_all(File& file) {
  std::string content;
  std::array<std::byte, 7> block{};  // small, so that a read returning part of the file is exercised
  while (true) {
    const auto count = file.read(block);
    if (!count || *count == 0) return content;
    content.append(reinterpret_cast<const char*>(block.data()), *count);
  }
}

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on and
// shows later failures too.
void make_fifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno); }

// bind alone creates the socket file; closing the descriptor leaves that file on disk for the
// metadata cases.
void make_socket(const std::string& path) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_NE(descriptor, -1);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path plus its NUL, which the size() + 1 byte copy includes.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int bound = ::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(descriptor);
  ASSERT_EQ(bound, 0) << std::strerror(errno);
}

// --- metadata without following links ---

struct AttributeCase {
  const char* what;
  std::string path;
  std::uint32_t attributes;
};

// Only real folders, including the root and a folder named with a trailing slash, get
// attribute_directory, and a regular file gets 0. A link stays a link even when a trailing slash
// or slash-dot would make the system follow it. FIFOs, sockets and devices are also marked as
// reparse points.
TEST(MetadataNoFollow, GivesTheDirectoryFlagToFoldersAndTheReparseFlagToEverythingNotARegularFile) {
  const TempFolder folder;
  folder.write_file("file", "abc");
  folder.make_folder("folder");
  folder.make_symlink("link-to-folder", folder / "folder");
  folder.make_symlink("link-to-file", folder / "file");
  folder.make_symlink("dangling", folder / "missing");
  make_fifo(folder / "fifo");
  make_socket(folder / "socket");
  const AttributeCase cases[] = {
      {"regular file", folder / "file", 0},
      {"folder", folder / "folder", attribute_directory},
      {"folder with trailing slash", folder / "folder/", attribute_directory},
      {"link to a folder", folder / "link-to-folder", attribute_reparse_point},
      {"link to a folder, trailing slash", folder / "link-to-folder/", attribute_reparse_point},
      {"link to a folder, trailing /.", folder / "link-to-folder/./", attribute_reparse_point},
      {"link to a file", folder / "link-to-file", attribute_reparse_point},
      {"dangling link", folder / "dangling", attribute_reparse_point},
      {"FIFO", folder / "fifo", attribute_reparse_point},
      {"socket", folder / "socket", attribute_reparse_point},
      {"character device", "/dev/null", attribute_reparse_point},
      {"root", "/", attribute_directory},
  };
  for (const auto& c : cases) {
    const auto metadata = metadata_no_follow(c.path);
    ASSERT_TRUE(metadata) << c.what << ": " << metadata.error().text();
    EXPECT_EQ(metadata->attributes, c.attributes) << c.what;
  }
}

TEST(MetadataNoFollow, ReadsSizeAndLastWriteTimeToTheNanosecond) {
  const TempFolder folder;
  const std::string path = folder.write_file("file", "twelve bytes");
  // utimensat takes the access time first; UTIME_OMIT leaves it unchanged while the write time is
  // set to the second entry.
  const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, {.tv_sec = 1'700'000'000, .tv_nsec = 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  const auto metadata = metadata_no_follow(path);
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->size, 12u);
  // Nanoseconds since the epoch: 1'700'000'000 × 10^9 + 123'456'789 gives
  // 1'700'000'000'123'456'789.
  EXPECT_EQ(metadata->last_write_time, 1'700'000'000'123'456'789);
  EXPECT_FALSE(metadata->is_folder_or_link());
}

struct ErrorCase {
  const char* what;
  std::string path;
  int posix_errno;
  bool not_found;
};

// A regular file used as a folder (ENOTDIR) counts as not found, but ENAMETOOLONG does not. The
// 300-byte name is longer than the usual 255-byte limit for one name.
TEST(MetadataNoFollow, ReportsTheErrnoAndWhetherThePathIsNotFound) {
  const TempFolder folder;
  folder.write_file("file", "x");
  const ErrorCase cases[] = {
      {"missing", folder / "missing", ENOENT, true},
      {"missing folder on the way", folder / "missing/file", ENOENT, true},
      {"a file on the way", folder / "file/inside", ENOTDIR, true},
      {"name too long", folder / std::string(300, 'n'), ENAMETOOLONG, false},
  };
  for (const auto& c : cases) {
    const auto metadata = metadata_no_follow(c.path);
    ASSERT_FALSE(metadata) << c.what;
    EXPECT_EQ(metadata.error().posix_errno, c.posix_errno) << c.what;
    EXPECT_EQ(metadata.error().not_found(), c.not_found) << c.what;
    EXPECT_EQ(metadata.error().text(), os_error_text(c.posix_errno)) << c.what;
  }
}

// --- open files ---

TEST(File, ReadsAFileToItsEnd) {
  const TempFolder folder;
  const std::string content = "a few bytes more than one block";
  // The 31 bytes are read as four full 7-byte blocks and one of 3, then a read that returns 0.
  auto file = File::open_for_reading(folder.write_file("file", content));
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(*file), content);
}

// A FIFO must be refused without waiting for the other end, a link without being followed.
TEST(File, OpensOnlyRegularFiles) {
  const TempFolder folder;
  folder.write_file("file", "secret");
  folder.make_folder("folder");
  folder.make_symlink("link", folder / "file");
  make_fifo(folder / "fifo");
  struct Case {
    const char* what;
    std::string path;
    int reading_errno;
    int writing_errno;  // for writing and appending; 0: created
  };
  // The missing path expects 0 for writing because appending earlier in the same iteration has
  // just created it, and writing then truncates that empty file.
  const Case cases[] = {
      {"link", folder / "link", ELOOP, ELOOP},
      {"FIFO", folder / "fifo", ELOOP, ENXIO},  // open itself refuses to write to a FIFO nobody reads
      {"folder", folder / "folder", EISDIR, EISDIR},
      {"missing", folder / "missing", ENOENT, 0},
  };
  for (const auto& c : cases) {
    const auto reading = File::open_for_reading(c.path);
    ASSERT_FALSE(reading) << c.what;
    EXPECT_EQ(reading.error().posix_errno, c.reading_errno) << c.what;
    const auto appending = File::open_for_appending(c.path);
    EXPECT_EQ(appending ? 0 : appending.error().posix_errno, c.writing_errno) << c.what;
    const auto writing = File::open_for_writing(c.path);
    EXPECT_EQ(writing ? 0 : writing.error().posix_errno, c.writing_errno) << c.what;
  }
  // Neither the link case nor any other case may have changed the file the link points to.
  EXPECT_EQ(folder.read_file("file"), "secret");
}

TEST(File, WritingCreatesOrTruncatesAndWritesEveryByte) {
  const TempFolder folder;
  const std::string existing = folder.write_file("existing", std::string(10000, 'o'));
  // This size is not a multiple of any power of two above 1, so write_all must also handle a last
  // partial chunk.
  const std::string large(3 * 1024 * 1024 + 17, 'L');
  // Writing 5 bytes over 10000 and reading back exactly "short" shows truncation, not an overwrite
  // of the start.
  const std::pair<std::string, std::string> cases[] = {{folder / "new", large}, {existing, "short"}};
  for (const auto& [path, content] : cases) {
    auto file = File::open_for_writing(path);
    ASSERT_TRUE(file) << path;
    ASSERT_TRUE(file->write_all(bytes_of(content)));
    ASSERT_TRUE(file->flush_to_disk());
    const auto metadata = file->metadata();
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->size, content.size());
    EXPECT_EQ(metadata->attributes, 0u);
  }
  EXPECT_EQ(folder.read_file("new"), large);
  EXPECT_EQ(folder.read_file("existing"), "short");
}

TEST(File, AppendingCreatesOrKeepsTheContentAndWritesAfterIt) {
  const TempFolder folder;
  const std::string existing = folder.write_file("existing", "kept ");
  const std::pair<std::string, std::string> cases[] = {{folder / "new", "added"}, {existing, "kept added"}};
  for (const auto& [path, expected] : cases) {
    {
      // The inner block ends the appending File before the content is read back through a new one.
      auto file = File::open_for_appending(path);
      ASSERT_TRUE(file) << path;
      ASSERT_TRUE(file->write_all(bytes_of("added")));
      ASSERT_TRUE(file->flush_to_disk());
    }
    auto reading = File::open_for_reading(path);
    ASSERT_TRUE(reading) << path;
    EXPECT_EQ(read_all(*reading), expected);
  }
}

TEST(File, MetadataDescribesTheOpenFileEvenAfterItsPathChanged) {
  const TempFolder folder;
  auto file = File::open_for_reading(folder.write_file("file", "12345"));
  ASSERT_TRUE(file);
  // The path now names a different, longer file, so a size of 5 shows that metadata comes from the
  // open descriptor and not from the path.
  ASSERT_TRUE(remove_file(folder / "file"));
  folder.write_file("file", "a different and longer content");
  const auto metadata = file->metadata();
  ASSERT_TRUE(metadata);
  EXPECT_EQ(metadata->size, 5u);
}

TEST(File, MovingHandsTheDescriptorOver) {
  const TempFolder folder;
  auto first = File::open_for_reading(folder.write_file("first", "first"));
  auto second = File::open_for_reading(folder.write_file("second", "second"));
  ASSERT_TRUE(first && second);
  *first = std::move(*second);
  // After move assignment, first reads what second had opened.
  EXPECT_EQ(read_all(*first), "second");
  // Move construction hands the descriptor on again, and moved can still stat it.
  File moved{std::move(*first)};
  EXPECT_TRUE(moved.metadata());
}

// --- replace, remove, create ---

TEST(Replace, PutsTheSourceInTheTargetsPlace) {
  const TempFolder folder;
  const std::string source = folder.write_file("source", "new");
  const std::string target = folder.write_file("target", "old");
  ASSERT_TRUE(replace(source, target));
  EXPECT_EQ(folder.read_file("target"), "new");
  EXPECT_FALSE(folder.exists("source"));
}

TEST(Replace, ReplacesALinkItselfNotWhatItPointsTo) {
  const TempFolder folder;
  const std::string outside = folder.write_file("outside", "keep me");
  const std::string link = folder.make_symlink("link", outside);
  ASSERT_TRUE(replace(folder.write_file("source", "new"), link));
  EXPECT_EQ(folder.read_file("outside"), "keep me");
  // Attributes of 0 mean the path now names a regular file rather than a link.
  EXPECT_EQ(metadata_no_follow(link)->attributes, 0u);
  EXPECT_EQ(folder.read_file("link"), "new");
}

TEST(Replace, FailsWithTheErrnoAndLeavesTheTarget) {
  const TempFolder folder;
  const std::string target = folder.write_file("target", "old");
  folder.write_file("folder/inside", "x");
  struct Case {
    const char* what;
    std::string source;
    std::string target;
    int posix_errno;
  };
  // A regular file cannot take a folder's place, so the rename fails with EISDIR and the folder's
  // content stays.
  const Case cases[] = {
      {"missing source", folder / "missing", target, ENOENT},
      {"file onto a non-empty folder", target, folder / "folder", EISDIR},
  };
  for (const auto& c : cases) {
    const auto replaced = replace(c.source, c.target);
    ASSERT_FALSE(replaced) << c.what;
    EXPECT_EQ(replaced.error().posix_errno, c.posix_errno) << c.what;
  }
  EXPECT_EQ(folder.read_file("target"), "old");
  EXPECT_EQ(folder.read_file("folder/inside"), "x");
}

// A rename that cannot be made durable is not reported as done: this folder lets the rename through but cannot
// be opened for the flush that follows it.
TEST(Replace, FailsWhenTheFolderCannotBeOpenedForItsFlush) {
  const TempFolder folder;
  const std::string source = folder.write_file("sealed/source", "new");
  const std::string target = folder.write_file("sealed/target", "old");
  // Mode 0300 gives the owner write and search but not read: the rename inside succeeds, but
  // opening the folder for its flush fails with EACCES.
  ASSERT_EQ(::chmod((folder / "sealed").c_str(), 0300), 0);
  // The result is declared outside the lambda, which assigns to it by reference, so it can be
  // checked after the call.
  OsResult<void> replaced;
  ASSERT_TRUE(testing::without_permission_override([&] { replaced = replace(source, target); }));
  // The mode is restored before any assertion, because a failing ASSERT returns at once and would
  // leave the folder without read permission.
  ASSERT_EQ(::chmod((folder / "sealed").c_str(), 0755), 0);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().posix_errno, EACCES);
}

TEST(RemoveFile, RemovesAFileOrALinkButNeverWhatTheLinkPointsTo) {
  const TempFolder folder;
  folder.write_file("file", "x");
  const std::string outside = folder.write_file("outside", "keep me");
  folder.make_symlink("link", outside);
  ASSERT_TRUE(remove_file(folder / "file"));
  ASSERT_TRUE(remove_file(folder / "link"));
  EXPECT_FALSE(folder.exists("file"));
  EXPECT_FALSE(folder.exists("link"));
  EXPECT_EQ(folder.read_file("outside"), "keep me");

  // A second removal of the same path reports not_found().
  const auto missing = remove_file(folder / "file");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
}

TEST(CreateFolder, CreatesOneFolderWhoseParentExists) {
  const TempFolder folder;
  ASSERT_TRUE(create_folder(folder / "one"));
  EXPECT_TRUE(metadata_no_follow(folder / "one")->is_real_folder());

  const ErrorCase cases[] = {
      {"parent missing", folder / "missing/two", ENOENT, true},
      {"already there", folder / "one", EEXIST, false},
  };
  for (const auto& c : cases) {
    const auto created = create_folder(c.path);
    ASSERT_FALSE(created) << c.what;
    EXPECT_EQ(created.error().posix_errno, c.posix_errno) << c.what;
  }
  // The attempt whose parent was missing must not have created that parent.
  EXPECT_FALSE(folder.exists("missing"));
}

// --- read-only files ---

// Windows refuses to write, replace or remove a file whose read-only attribute is set, whoever asks (root
// included); here the attribute is the owner's missing write permission.
TEST(ReadOnlyFile, CannotBeWrittenReplacedOrRemoved) {
  const TempFolder folder;
  const std::string locked = folder.write_file("realmlist.wtf", "set realmlist private.example\r\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  // The source is a writable sibling, so replace can fail only because of the locked target.
  const std::string source = folder.write_file("realmlist.wtf.velk.part", "set realmlist x\r\n");
  // Works for both File results and void results, since each exposes a bool test and
  // error().posix_errno.
  const auto refused = [](const auto& outcome) { return !outcome && outcome.error().posix_errno == EACCES; };
  EXPECT_TRUE(refused(File::open_for_writing(locked)));
  EXPECT_TRUE(refused(File::open_for_appending(locked)));
  EXPECT_TRUE(refused(replace(source, locked)));
  EXPECT_TRUE(refused(remove_file(locked)));
  EXPECT_EQ(folder.read_file("realmlist.wtf"), "set realmlist private.example\r\n");
  EXPECT_EQ(folder.read_file("realmlist.wtf.velk.part"), "set realmlist x\r\n");

  // Being read-only does not keep a file from being read, or from being moved elsewhere.
  auto reading = File::open_for_reading(locked);
  ASSERT_TRUE(reading);
  EXPECT_EQ(read_all(*reading), "set realmlist private.example\r\n");
  // Renaming needs write permission on the folder, not on the file, so the read-only file can
  // still be moved.
  ASSERT_TRUE(replace(locked, folder / "moved"));
  EXPECT_EQ(folder.read_file("moved"), "set realmlist private.example\r\n");
}

// A file this process creates is its own even when the umask leaves the owner without write permission.
TEST(ReadOnlyFile, IsNeverOneThatOpeningForWritingHasJustCreated) {
  const TempFolder folder;
  // Umask 0277 leaves the new file at most mode 0400. The descriptor that open just created stays
  // writable all the same.
  const mode_t saved = ::umask(0277);
  auto created = File::open_for_writing(folder / "new");
  // The write happens before the umask is restored, while the file's own mode still lacks owner
  // write.
  const bool written = created && created->write_all(bytes_of("data"));
  ::umask(saved);
  ASSERT_TRUE(created);
  EXPECT_TRUE(written);
  EXPECT_EQ(folder.read_file("new"), "data");
}

// Windows ignores the attribute on folders: a folder without write permission keeps no file in it from
// changing. Only root may write into such a folder here.
TEST(ReadOnlyFile, IsNeverAFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "writing into a folder without write permission needs root";
  const TempFolder folder;
  const std::string inside = folder.write_file("locked/file", "old");
  // Only the folder loses write permission; the file inside keeps its own mode, so it is not
  // read-only.
  ASSERT_EQ(::chmod((folder / "locked").c_str(), 0555), 0);
  auto file = File::open_for_writing(inside);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write_all(bytes_of("new")));
  ASSERT_TRUE(replace(folder.write_file("source", "newer"), inside));
  EXPECT_EQ(folder.read_file("locked/file"), "newer");
  EXPECT_TRUE(remove_file(inside));
}

// --- path texts ---

// A NUL byte would cut the path short where the system reads it: every operation refuses it instead, and the
// shorter path it would have named is left alone.
TEST(PathsWithANulByte, AreRefusedByEveryOperation) {
  const testing::TempFolder folder;
  folder.write_file("file", "kept");
  // The explicit length of 15 keeps the NUL and the suffix after it; a plain literal would end at
  // the NUL.
  const std::string cut = folder / std::string("file\0.velk.part", 15);
  const std::string other = folder / "other";
  const auto refused = [](const auto& outcome) { return !outcome && outcome.error().posix_errno == EINVAL; };
  EXPECT_TRUE(refused(metadata_no_follow(cut)));
  EXPECT_TRUE(refused(File::open_for_reading(cut)));
  EXPECT_TRUE(refused(File::open_for_writing(cut)));
  EXPECT_TRUE(refused(File::open_for_appending(cut)));
  EXPECT_TRUE(refused(replace(cut, other)));
  // The NUL is refused in either argument of replace.
  EXPECT_TRUE(refused(replace(other, cut)));
  EXPECT_TRUE(refused(remove_file(cut)));
  EXPECT_TRUE(refused(create_folder(cut)));
  EXPECT_EQ(folder.read_file("file"), "kept");
}

TEST(JoinPath, AddsTheSeparatorOnlyWhenNeeded) {
  // The join checks only whether the base is empty or already ends in a slash.
  const std::array<std::array<std::string_view, 3>, 5> cases{{
      {"client", "Data", "client/Data"},
      {"client/", "Data", "client/Data"},
      {"/", "Data", "/Data"},
      {"", "Data", "Data"},
      {"a\\", "b", "a\\/b"},  // a backslash is an ordinary byte of a name here
  }};
  for (const auto& [path, part, joined] : cases) EXPECT_EQ(join_path(path, part), joined) << path;
}

TEST(ListFolder, NamesEveryEntryButDotAndDotDot) {
  const TempFolder folder;
  folder.write_file("file", "x");
  folder.make_folder("Data");
  folder.make_symlink("link", folder / "missing");
  std::vector<std::string> names;
  // Entries come in the system's order, hence the sort; the dangling link is listed even though
  // its target is missing.
  ASSERT_TRUE(list_folder(folder.path(), [&](std::string_view name) { names.emplace_back(name); }));
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Data", "file", "link"}));

  // A missing path and a regular file both fail, with the errno the system gives for listing them.
  for (const auto& [path, posix_errno] : {std::pair{folder / "missing", ENOENT}, std::pair{folder / "file", ENOTDIR}}) {
    const auto listed = list_folder(path, [](std::string_view) {});
    ASSERT_FALSE(listed) << path;
    EXPECT_EQ(listed.error().posix_errno, posix_errno) << path;
  }
}

TEST(WithoutDotSegments, RemovesDotAndDotDotFromTheTextAlone) {
  // Links are never resolved, so ".." simply removes the previous segment of the text. Repeated
  // and trailing slashes collapse, and leading ".." segments of a relative path stay. A relative
  // path that cancels out becomes "." while the empty path stays empty.
  const std::array<std::array<std::string_view, 2>, 14> cases{{
      {"/games/wow", "/games/wow"},
      {"/games/wow/", "/games/wow"},
      {"/games//wow/./", "/games/wow"},
      {"/games/link/sub/..", "/games/link"},  // whatever link and sub are on disk
      {"/games/link/sub/../..", "/games"},
      {"/games/../../wow", "/wow"},  // the root's parent is the root
      {"/..", "/"},
      {"/", "/"},
      {"games/../wow", "wow"},
      {"../wow", "../wow"},  // nothing to take away from a relative path
      {"games/../../wow", "../wow"},
      {"games/..", "."},
      {".", "."},
      {"", ""},
  }};
  for (const auto& [path, cleaned] : cases) EXPECT_EQ(without_dot_segments(path), cleaned) << path;
}

TEST(DisplayPath, ReplacesEachMaximalIllFormedSubsequenceWithOneReplacementCharacter) {
  // A truncated start that could still have become valid is replaced as one unit, and the byte
  // that ends it is kept. A byte that cannot appear at its position is replaced on its own, so an
  // invalid sequence of n bytes becomes n replacement characters.
  const std::array<std::array<std::string_view, 2>, 8> cases{{
      {"/home/joueur/Jeux/Été", "/home/joueur/Jeux/Été"},
      {"a\xFF"
       "b",
       "a\uFFFDb"},
      {"\xE2\x82", "\uFFFD"},  // truncated sequence: one
      {"\xE2\x82"
       "x",
       "\uFFFDx"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                      // overlong: each byte
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},            // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  }};
  for (const auto& [raw, shown] : cases) EXPECT_EQ(display_path(raw), shown);
}

// The TMPDIR value saved in SetUp is restored, or the variable unset, in TearDown, so the cases
// can change it without affecting later tests.
class TemporaryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string, because setenv may replace the storage that getenv points
    // into.
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(TemporaryFolderTest, IsTmpdirWhenAbsoluteElseTmp) {
  // Only an absolute value is used. Relative or empty values, and an unset variable, fall back to
  // /tmp.
  const std::array<std::pair<const char*, const char*>, 4> cases{{
      {"/var/tmp/joueur", "/var/tmp/joueur"},
      {"relative/tmp", "/tmp"},
      {"", "/tmp"},
      {nullptr, "/tmp"},
  }};
  for (const auto& [value, expected] : cases) {
    if (value) {
      ::setenv("TMPDIR", value, 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(temporary_folder(), expected) << (value ? value : "unset");
  }
}

// --- dynamic libraries ---

TEST(DynamicLibrary, FindsAnExportedFunctionOfALoadedLibrary) {
  const auto libc = DynamicLibrary::open("libc.so.6");
  ASSERT_TRUE(libc);
  // symbol returns an untyped address, which is cast to strlen's signature before the call;
  // "Quorvane" is 8 bytes.
  const auto length = reinterpret_cast<std::size_t (*)(const char*)>(libc->symbol("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("Quorvane"), 8u);
  // An unknown name yields nullptr rather than an error.
  EXPECT_EQ(libc->symbol("quorvane_no_such_symbol"), nullptr);
}

TEST(DynamicLibrary, AMissingLibraryIsNotLoaded) {
  EXPECT_FALSE(DynamicLibrary::open("libquorvane-no-such-library.so.1"));
  const TempFolder folder;
  // A file that exists but is not a shared object must fail to open as well, not only a name that
  // is missing.
  EXPECT_FALSE(DynamicLibrary::open(folder.write_file("not-a-library.so", "plain text").c_str()));
}

}  // namespace
}  // namespace quorvane::platform
