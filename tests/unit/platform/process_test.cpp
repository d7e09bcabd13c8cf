/*
 * Tests starting the game as a child process on a POSIX system: its working folder, arguments and
 * environment, what it must not inherit, how waiting for it ends, and how failures are reported.
 * Each test writes a small shell script in a temporary folder to stand in for Wow.exe. The script
 * records what it sees in a file named seen or ran, and the test reads that file back. run_to_end
 * joins the start and the wait, so most tests compare one failure text against no_failure.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/os_error.h"
#include "support/failure_text.h"
#include "support/temp_folder.h"
#include "support/working_folder.h"

namespace quorvane::platform {
namespace {

using testing::failure_text;
using testing::no_failure;
using testing::TempFolder;

// A shell script standing in for the game, made executable.
std::string write_program(const TempFolder& folder, std::string_view relative, std::string_view body) {
  // Puts the shebang line in front of the body, so callers pass only the commands; the path
  // returned is the one write_file gives back.
  const std::string path = folder.write_file(relative, "#!/bin/sh\n" + std::string(body));
  // Without execute rights the start fails with EACCES, as the Data.exe case in
  // FailuresAreTheOsErrorText expects.
  EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
  return path;
}

// Returns the start's error unchanged when the child cannot start, and otherwise the wait's
// result, so callers get one Status whichever step failed.
Status run_to_end(const std::string& program, const std::string& working_folder) {
  auto child = ChildProcess::start(program, working_folder);
  if (!child) return std::unexpected(child.error());
  return child->wait();
}

TEST(ChildProcess, RunsInTheWorkingFolderWithoutArgumentsAndWithTheLaunchersEnvironment) {
  const TempFolder folder;
  const std::string game = folder.make_folder("Jeu avec espaces");
  // pwd shows the working folder, $# shows the argument count (0 means none were passed), and the
  // variable shows whether the environment was passed down.
  const std::string program = write_program(folder, "Jeu avec espaces/Wow.exe",
                                            "{ pwd; echo \"$#\"; echo \"$QUORVANE_PROCESS_TEST\"; } > seen\n");
  // Set just before the start, so only an inherited environment can show it; the accented value
  // checks that non-ASCII bytes pass through unchanged.
  ASSERT_EQ(::setenv("QUORVANE_PROCESS_TEST", "hérité", 1), 0);
  EXPECT_EQ(failure_text(run_to_end(program, game)), no_failure);
  ::unsetenv("QUORVANE_PROCESS_TEST");
  // The folder name contains spaces, so this also shows the working folder was passed as one path
  // and not split.
  EXPECT_EQ(folder.read_file("Jeu avec espaces/seen"), game + "\n0\nhérité\n");
}

TEST(ChildProcess, ARelativeProgramIsFoundFromTheLaunchersWorkingFolder) {
  // As Windows finds it: from the launcher's own working folder, not from the folder the program starts in.
  const TempFolder folder;
  // Each script writes a different word. If the relative name were resolved from the child's
  // working folder Jeu, the script at Jeu/Jeu/Wow.exe would run instead of this one.
  write_program(folder, "Jeu/Wow.exe", "echo launcher > seen\n");
  write_program(folder, "Jeu/Jeu/Wow.exe", "echo game > seen\n");
  {
    // Makes the temporary folder the launcher's working folder for this block, while the relative
    // name is resolved.
    const testing::InWorkingFolder launcher(folder.path());
    EXPECT_EQ(failure_text(run_to_end("Jeu/Wow.exe", "Jeu")), no_failure);
  }
  // seen lands in Jeu, the child's working folder, whichever of the two scripts ran.
  EXPECT_EQ(folder.read_file("Jeu/seen"), "launcher\n");
}

TEST(ChildProcess, StartsInASessionOfItsOwnWithTheStandardStreamsOnly) {
  const TempFolder folder;
  // A descriptor the launcher left inheritable, and a signal blocked and another ignored on the starting thread:
  // none of it may reach the game.
  const int stray = ::open(folder.path().c_str(), O_RDONLY);
  ASSERT_GE(stray, 0);
  // The script looks in /proc/$$/fd for the stray descriptor's number and reads the hexadecimal
  // SigBlk and SigIgn masks from /proc/$$/status, where signal n is bit n-1.
  const std::string program =
      write_program(folder, "Wow.exe",
                    "if [ -e /proc/$$/fd/" + std::to_string(stray) +
                        " ]; then echo open; else echo closed; fi > seen\n"
                        "blocked=$(sed -n 's/^SigBlk:\\t//p' /proc/$$/status)\n"
                        "ignored=$(sed -n 's/^SigIgn:\\t//p' /proc/$$/status)\n"
                        "echo $(( 0x$blocked >> 9 & 1 )) $(( 0x$ignored >> 11 & 1 )) >> seen\n");
  std::string outcome;
  pid_t session = 0;
  pid_t id = 0;
  // Runs on its own thread because a blocked mask belongs to one thread, so the test's main thread
  // keeps its mask; the ignored SIGUSR2 is process-wide and is restored right after the start.
  std::thread starter([&] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    const auto previous = std::signal(SIGUSR2, SIG_IGN);
    auto child = ChildProcess::start(program, folder.path());
    std::signal(SIGUSR2, previous);
    if (!child) {
      outcome = child.error();
      return;
    }
    id = child->id();
    // Read before the wait, while the child has not yet been reaped.
    session = ::getsid(id);
    outcome = failure_text(child->wait());
  });
  starter.join();
  ::close(stray);
  EXPECT_EQ(outcome, no_failure);
  // A session's id is its leader's process id, so equality shows the child leads a session of its
  // own, and the next check shows that session is not the test's.
  EXPECT_EQ(session, id);
  EXPECT_NE(session, ::getsid(0));
  // Bits of SIGUSR1 among the blocked signals and of SIGUSR2 among the ignored ones.
  EXPECT_EQ(folder.read_file("seen"), "closed\n0 0\n");
}

TEST(ChildProcess, AnyEndOfTheProgramEndsTheWait) {
  // A non-zero exit, death by signal, and closing all standard streams before exiting must each
  // end the wait, and none of them counts as a failure of the wait.
  const char* endings[] = {"exit 3\n", "kill -KILL $$\n", "exec 0<&- 1>&- 2>&-\nexit 0\n"};
  for (const char* ending : endings) {
    SCOPED_TRACE(ending);
    const TempFolder folder;
    // A fresh folder for each ending, so one script's file never meets the next.
    const std::string program = write_program(folder, "Wow.exe", ending);
    EXPECT_EQ(failure_text(run_to_end(program, folder.path())), no_failure);
  }
}

TEST(ChildProcess, AWaitTheSystemRefusesIsTheOsErrorText) {
  // Reaped elsewhere, as a library's handler of ended children may do: nothing is left to wait for.
  const TempFolder folder;
  auto child = ChildProcess::start(write_program(folder, "Wow.exe", "exit 0\n"), folder.path());
  ASSERT_TRUE(child);
  int status = 0;
  // Reaping the child here leaves nothing for the later wait, which must return the text for
  // ECHILD.
  ASSERT_EQ(::waitpid(child->id(), &status, 0), child->id());
  EXPECT_EQ(failure_text(child->wait()), os_error_text(ECHILD));
}

TEST(ChildProcess, StartsAProgramTheLauncherWroteItself) {
  // As on Windows, an installed Wow.exe runs without anyone marking it as a program.
  const TempFolder folder;
  // One file created for writing and one for appending; neither is given execute rights by the
  // test, yet both must start.
  for (const bool appended : {false, true}) {
    SCOPED_TRACE(appended);
    const std::string program = folder / (appended ? "appended.exe" : "written.exe");
    auto file = appended ? File::open_for_appending(program) : File::open_for_writing(program);
    ASSERT_TRUE(file);
    const std::string_view script = "#!/bin/sh\necho ran > ran\n";
    ASSERT_TRUE(file->write_all(std::as_bytes(std::span{script})));
    file = File::open_for_reading(program);  // closes the written file: a file open for writing cannot start
    EXPECT_EQ(failure_text(run_to_end(program, folder.path())), no_failure);
    EXPECT_TRUE(folder.exists("ran"));
    // Removed so that the next round's check sees only its own run.
    std::filesystem::remove(folder / "ran");
  }
}

TEST(ChildProcess, FailuresAreTheOsErrorText) {
  const TempFolder folder;
  const std::string runnable = write_program(folder, "Wow.exe", "exit 0\n");
  // The same script as runnable, but written without execute rights.
  const std::string not_runnable = folder.write_file("Data.exe", "#!/bin/sh\nexit 0\n");
  struct Case {
    std::string program;
    std::string working_folder;
    int error;
  };
  // Each case expects the exact os_error_text of its errno: missing program, missing working
  // folder, a file given as the working folder, no execute rights, and a null byte inside the
  // program or the folder, which a C string cannot carry.
  const Case cases[] = {
      {folder / "absent.exe", folder.path(), ENOENT},
      {runnable, folder / "absent", ENOENT},
      {runnable, runnable, ENOTDIR},
      {not_runnable, folder.path(), EACCES},
      {runnable + std::string(1, '\0') + "x", folder.path(), EINVAL},
      {runnable, folder.path() + std::string(1, '\0'), EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " in " + c.working_folder);
    const auto child = ChildProcess::start(c.program, c.working_folder);
    // A failed start yields the same text that os_error_text gives for the errno, the same form a
    // refused wait takes.
    EXPECT_EQ(failure_text(child), os_error_text(c.error));
  }
}

}  // namespace
}  // namespace quorvane::platform
