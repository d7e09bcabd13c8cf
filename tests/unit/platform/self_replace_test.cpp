/*
 * Tests that the launcher can replace its own program file, that leftovers of replacements which
 * died midway are removed, that the running program's file is recognised, and that restarting a
 * missing program fails with ENOENT. Temporary files are named .quorvane-launcher.new- followed by
 * a process id. The cleanup tests plant names for ended, impossible, own and living ids, near-miss
 * spellings, links and folders, then compare the sorted listing. Replacement must leave the old
 * file and the folder as they were whenever it refuses or a system call fails partway.
 */
#include "platform/self_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/failing_system_call.h"
#include "support/temp_folder.h"

// Declared so the process environment can be handed to posix_spawnp, which takes it explicitly.
extern char** environ;

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// Views the text's characters as bytes, without copying them.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span{text}); }

// The id of a process that has ended: what a launcher killed in the middle of its replacement leaves in the
// name of its temporary file.
pid_t ended_process_id() {
  // Starts true through the PATH and reaps it, so the id returned belonged to a process that has
  // ended.
  const char* arguments[] = {"true", nullptr};
  pid_t id = 0;
  EXPECT_EQ(::posix_spawnp(&id, "true", nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
  int status = 0;
  EXPECT_EQ(::waitpid(id, &status, 0), id);
  return id;
}

// Sorted so that listings compare equal whatever order the directory gives.
std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

// For id 1234 this gives .quorvane-launcher.new-1234, the name a replacement by that process uses.
std::string temporary_name(pid_t id) { return ".quorvane-launcher.new-" + std::to_string(id); }

TEST(ReplaceProgramFile, RemovesTheLeftoversOfEndedReplacementsAndNothingElse) {
  const TempFolder outside;
  // Links below point to this file in another folder; its content must survive, showing the
  // cleanup does not write through links.
  const std::string target = outside.write_file("target", "not to be touched");
  const TempFolder folder;
  const std::string program = folder.write_file("quorvane-launcher", "old");
  // One ended id, reused to build the near-miss names below.
  const std::string ended = std::to_string(ended_process_id());
  struct Entry {
    std::string name;
    enum { file, link, subfolder } kind;
    bool kept;
  };
  // Only regular files named exactly by the prefix and the plain decimal id of an ended process,
  // or of this process, are removed. A living parent's id, a leading zero, a trailing letter, an
  // empty or negative id, a missing dot, another prefix, a link and a folder all stay.
  const Entry entries[] = {
      {temporary_name(ended_process_id()), Entry::file, false},
      // Past the largest id the system ever hands out (4194304): no process has it.
      {temporary_name(9000000), Entry::file, false},
      // A replacement of this process's own that ended before this one: no other process writes under its id.
      {temporary_name(::getpid()), Entry::file, false},
      // That of another launcher, which may be writing it still.
      {temporary_name(::getppid()), Entry::file, true},
      {temporary_name(ended_process_id()), Entry::link, true},
      {temporary_name(ended_process_id()), Entry::subfolder, true},
      {".quorvane-launcher.new-0" + ended, Entry::file, true},
      {".quorvane-launcher.new-" + ended + "x", Entry::file, true},
      {".quorvane-launcher.new-", Entry::file, true},
      {".quorvane-launcher.new--" + ended, Entry::file, true},
      {"quorvane-launcher.new-" + ended, Entry::file, true},
      {".another-program.new-" + ended, Entry::file, true},
  };
  // The program itself always stays and holds the new content afterwards.
  std::vector<std::string> kept{"quorvane-launcher"};
  for (const auto& entry : entries) {
    if (entry.kind == Entry::file) folder.write_file(entry.name, "part of a program");
    if (entry.kind == Entry::link) folder.make_symlink(entry.name, target);
    if (entry.kind == Entry::subfolder) folder.make_folder(entry.name);
    if (entry.kept) kept.push_back(entry.name);
  }
  std::ranges::sort(kept);

  // One call both writes the new program and clears the leftovers; the listing below checks both.
  ASSERT_TRUE(replace_program_file(program, bytes_of("new")));
  EXPECT_EQ(folder.read_file("quorvane-launcher"), "new");
  EXPECT_EQ(names_in(folder.path()), kept);
  EXPECT_EQ(outside.read_file("target"), "not to be touched");
}

TEST(ReplaceProgramFile, LeavesLeftoversAloneWhileAnotherReplacementIsUnderWay) {
  const TempFolder folder;
  const std::string program = folder.write_file("quorvane-launcher", "old");
  const std::string leftover = temporary_name(ended_process_id());
  folder.write_file(leftover, "part of a program");
  // What a launcher holds while it writes its temporary file, whatever process id it goes by.
  const int other = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_NE(other, -1);
  // Held across the whole replacement and released only after it, so the replacement sees the lock
  // throughout.
  ASSERT_EQ(::flock(other, LOCK_SH), 0);

  const auto replaced = replace_program_file(program, bytes_of("new"));
  ::close(other);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(folder.read_file("quorvane-launcher"), "new");
  // Only the leftover and the program remain, so the replacement's own temporary file is gone too.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{leftover, "quorvane-launcher"}));
}

TEST(ReplaceProgramFile, WhatStandsInItsWayIsLeftAsItWas) {
  const TempFolder outside;
  const std::string target = outside.write_file("target", "not to be touched");
  struct Case {
    const char* name;
    // Prepares the folder for one case; it receives the outside target so that a link can point at
    // it.
    void (*plant)(const TempFolder& folder, const std::string& target);
    int posix_errno;
  };
  const Case cases[] = {
      {"a link at the temporary file's name",
       [](const TempFolder& folder, const std::string& target) {
         folder.write_file("quorvane-launcher", "old");
         // A link under this process's own temporary name must make the replacement refuse with
         // EEXIST instead of writing through it.
         folder.make_symlink(temporary_name(::getpid()), target);
       },
       EEXIST},
      {"a folder where the program was",
       [](const TempFolder& folder, const std::string&) { folder.make_folder("quorvane-launcher/inside"); }, EISDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    c.plant(folder, target);
    // Taken after planting, so the comparison below shows the refused replacement added and
    // removed nothing.
    const auto before = names_in(folder.path());
    const auto replaced = replace_program_file(folder / "quorvane-launcher", bytes_of("new"));
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().posix_errno, c.posix_errno);
    EXPECT_EQ(names_in(folder.path()), before);
    // Only the case with a regular program file can check its old content; in the other case it is
    // a folder.
    if (fs::is_regular_file(folder / "quorvane-launcher")) {
      EXPECT_EQ(folder.read_file("quorvane-launcher"), "old");
    }
    EXPECT_EQ(outside.read_file("target"), "not to be touched");
  }
}

TEST(ReplaceProgramFile, AFailedStepOfTheWritingLeavesTheOldProgramAndNoTemporaryFile) {
  struct Case {
    const char* name;
    long system_call;
    int posix_errno;
  };
  // Each step fails with its own errno, so the error returned shows which step it came from.
  const Case cases[] = {
      {"making it a program", __NR_fchmod, EPERM},
      {"flushing it", __NR_fsync, EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder;
    const std::string program = folder.write_file("quorvane-launcher", "old");
    OsResult<void> replaced;
    // Makes the given system call fail with the given errno while the lambda runs; non-empty text
    // means that could not be arranged, and the test skips.
    const std::string refusal = testing::run_with_failing_system_call(
        c.system_call, c.posix_errno, [&] { replaced = replace_program_file(program, bytes_of("new")); });
    if (!refusal.empty()) GTEST_SKIP() << refusal;
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().posix_errno, c.posix_errno);
    EXPECT_EQ(folder.read_file("quorvane-launcher"), "old");
    // The failed replacement has removed the temporary file it was writing.
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"quorvane-launcher"});
  }
}

TEST(IsRunningProgram, OnlyTheRunningProgramsOwnFile) {
  // The path of the program now running; nothing below can be checked without it.
  const auto running = running_program_path();
  ASSERT_TRUE(running);
  const TempFolder folder;
  const std::string copy = folder / "copy";
  // A copy with the same bytes must still count as another file, so the check cannot be by
  // content.
  fs::copy_file(*running, copy);
  // Linux adds " (deleted)" to a removed running file's /proc link; a path that merely ends that
  // way must not match.
  const std::pair<std::string, bool> cases[] = {
      {*running, true},
      {copy, false},
      {folder / "absent", false},
      {folder / "absent/program", false},
      {*running + " (deleted)", false},
  };
  for (const auto& [path, expected] : cases) {
    const auto is_running = is_running_program(path);
    // Every case must give an answer and not an error, even when the parent folder is missing.
    ASSERT_TRUE(is_running) << path;
    EXPECT_EQ(*is_running, expected) << path;
  }
}

TEST(RestartProgram, AMissingProgramIsReportedAsMissing) {
  const TempFolder folder;
  // The result is an error value read directly, with ENOENT for a program that does not exist.
  EXPECT_EQ(restart_program(folder / "absent").posix_errno, ENOENT);
}

}  // namespace
}  // namespace quorvane::platform
