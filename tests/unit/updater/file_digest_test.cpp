/*
 * Tests hash_file, which reads a file in blocks, reports cumulative progress to an optional
 * observer and returns the SHA-256 digest in hex. It also tests verify_partial and file_matches,
 * which checks a file against a manifest FileEntry. Helpers make patterned bytes, append to a file
 * and set its times. This lets cases change a file in the middle of hashing, or tell whether a
 * file was read at all. Failures are compared as exact French texts that name the path and the
 * system error.
 */
#include "updater/file_digest.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "support/failure_text.h"
#include "support/file_rights.h"
#include "support/temp_folder.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

// The block size reports are expected at: 8 MiB.
constexpr std::uint64_t block = 8 * 1024 * 1024;

// Varied bytes, so that a block fed twice or out of order changes the digest.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // Without the i / 251 term the bytes would repeat every 256. Since the block is a multiple of
  // 256, two blocks would be equal, and feeding one twice would go unseen. With it, i = 251 gives
  // (1757 + 1) & 0xff = 222 rather than 221.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

void append(const std::string& path, std::string_view bytes) {
  // The temporary stream is closed at the end of the statement, so the appended bytes are on disk
  // before the hasher reads again.
  std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void set_times(const std::string& path, timespec access, timespec modification) {
  const timespec times[2] = {access, modification};
  // Flags 0 follow links. ASSERT inside a void helper returns only from the helper.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct stat status_of(const std::string& path) {
  struct stat st {};
  // EXPECT rather than ASSERT because the helper returns a value; a failed stat returns the zeroed
  // struct.
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st;
}

TEST(HashFile, ReportsEachBlockAndDigestsEveryByte) {
  struct Case {
    const char* name;
    std::size_t size;
    std::vector<std::uint64_t> reports;
  };
  // Reports are cumulative totals, one per block: an empty file gives none, and block + 3 bytes
  // give block and then block + 3.
  const Case cases[] = {
      {"empty file", 0, {}},
      {"one byte", 1, {1}},
      {"exactly one block", block, {block}},
      {"one block and a tail", block + 3, {block, block + 3}},
  };
  const testing::TempFolder folder;
  for (const auto& c : cases) {
    const std::string bytes = patterned(c.size);
    const std::string path = folder.write_file(c.name, bytes);
    std::vector<std::uint64_t> reports;
    const auto digest = hash_file(path, [&](std::uint64_t hashed) { reports.push_back(hashed); });
    ASSERT_TRUE(digest) << c.name << ": " << digest.error();
    EXPECT_EQ(*digest, sha256_hex(bytes)) << c.name;
    EXPECT_EQ(reports, c.reports) << c.name;
    // verify_partial must agree with hash_file on the same file.
    EXPECT_EQ(verify_partial(path), digest) << c.name;
  }
  // Checked against a fixed literal, so the empty-file result does not rest on sha256_hex alone.
  EXPECT_EQ(hash_file(folder / "empty file"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The observer runs between two reads, which lets each case change the file at a known moment.
TEST(HashFile, RefusesAFileThatChangesWhileItIsRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
  };
  const Case cases[] = {
      {"grows", [](const std::string& path) { append(path, "more"); }},
      {"shrinks", [](const std::string& path) { std::filesystem::resize_file(path, 10); }},
      {"rewritten with the same size and a new time",
       [](const std::string& path) {
         const struct stat before = status_of(path);
         // Opening with in | binary does not truncate, so the first byte is overwritten and the
         // size is kept.
         std::ofstream(path, std::ios::binary | std::ios::in).write("X", 1);
         // Explicit, so the new time differs even where the clock is coarser than two writes.
         set_times(path, before.st_atim, {before.st_mtim.tv_sec + 5, before.st_mtim.tv_nsec});
       }},
  };
  const testing::TempFolder folder;
  for (const auto& c : cases) {
    const std::string path = folder.write_file(c.name, patterned(100));
    bool changed = false;
    const auto digest = hash_file(path, [&](std::uint64_t) {
      // std::exchange returns the old value, so the change runs once, at the first report only.
      if (!std::exchange(changed, true)) c.change(path);
    });
    EXPECT_EQ(testing::failure_text(digest), fmt::format("{} a changé pendant sa vérification.", path)) << c.name;
  }
}

TEST(HashFile, NamesThePathAndTheSystemErrorWhenItCannotRead) {
  const testing::TempFolder folder;
  const std::string missing = folder / "absent.bin";
  const auto digest = hash_file(missing);
  EXPECT_EQ(testing::failure_text(digest),
            fmt::format("Lecture de {} impossible : {}", missing, platform::os_error_text(ENOENT)));
  // Pins the " (os error N)" suffix form on top of the text from os_error_text.
  EXPECT_TRUE(testing::failure_text(digest).ends_with(" (os error 2)")) << testing::failure_text(digest);

  // Bytes of the path that are not UTF-8 are shown as U+FFFD.
  EXPECT_EQ(
      testing::failure_text(hash_file(folder / "caf\xe9.bin")),
      fmt::format("Lecture de {} impossible : {}", folder / "caf\xef\xbf\xbd.bin", platform::os_error_text(ENOENT)));

  const std::string locked = folder.write_file("locked.bin", "secret");
  // Mode 0 removes every right. The read is then tried inside without_permission_override, whose
  // own success is asserted.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  ASSERT_TRUE(testing::without_permission_override([&] {
    EXPECT_EQ(testing::failure_text(hash_file(locked)),
              fmt::format("Lecture de {} impossible : {}", locked, platform::os_error_text(EACCES)));
  }));
}

// Size is compared first, and the digest decides only among files of equal size. An absent file is
// a plain false, not an error.
TEST(FileMatches, ComparesSizeThenDigest) {
  const testing::TempFolder folder;
  const std::string content = "the runtime";
  const FileEntry entry{"d3d9.dll", content.size(), sha256_hex(content)};
  folder.write_file("same", content);
  folder.write_file("same size, other bytes", "the RUNTIME");
  folder.write_file("longer", content + "!");
  folder.write_file("empty", "");

  struct Case {
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"same", true}, {"same size, other bytes", false}, {"longer", false}, {"empty", false}, {"absent", false}};
  for (const auto& c : cases) {
    const auto matches = file_matches(folder / c.name, entry);
    ASSERT_TRUE(matches) << c.name << ": " << matches.error();
    EXPECT_EQ(*matches, c.matches) << c.name;
  }
}

TEST(FileMatches, RefusesFoldersAndLinks) {
  const testing::TempFolder folder;
  const std::string target = folder.write_file("target", "x");
  const FileEntry entry{"d3d9.dll", 1, sha256_hex("x")};
  // The link points at a file that would match, yet it is refused like the folder rather than
  // followed.
  for (const std::string& path : {folder.make_folder("folder"), folder.make_symlink("link", target)}) {
    EXPECT_EQ(testing::failure_text(file_matches(path, entry)), fmt::format("Chemin local non sûr : {}", path));
  }
}

// Reading a file whose access time is older than its modification time moves the access time forward (the
// relatime rule), so an access time left alone shows that the file was never read.
TEST(FileMatches, DoesNotReadAFileOfAnotherSize) {
  const testing::TempFolder folder;
  const FileEntry entry{"d3d9.dll", 3, sha256_hex("abc")};
  const std::string control = folder.write_file("control", "abc");
  const std::string longer = folder.write_file("longer", "abcd");
  // The access time is far in the past and the modification time is now, so a read under relatime
  // moves the access time.
  const timespec long_ago{1'000'000'000, 0};
  for (const auto& path : {control, longer}) set_times(path, long_ago, {UTIME_NOW, UTIME_NOW});

  ASSERT_TRUE(file_matches(control, entry));
  // The control file shows whether reads move access times here; if not, the check below proves
  // nothing.
  if (status_of(control).st_atim.tv_sec == long_ago.tv_sec) {
    GTEST_SKIP() << "reads do not update access times on this file system (noatime)";
  }
  EXPECT_EQ(file_matches(longer, entry), false);
  // An unchanged access time shows the size mismatch was decided without reading the file.
  EXPECT_EQ(status_of(longer).st_atim.tv_sec, long_ago.tv_sec);
}

}  // namespace
}  // namespace quorvane::updater
