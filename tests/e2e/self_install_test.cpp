// The Linux launcher replacing its own program file and restarting into the new one, in a real child process:
// the program keeps its process id and its arguments, whatever its file is named, and hands over no descriptor,
// not even one another thread opens while the restart waits; an unwritable folder leaves the old program, a kill
// at any moment of the replacement leaves either the old program or the new one, whole, and nothing that the next
// replacement leaves behind; a program file moved or replaced while the launcher runs is left alone.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/child_process.h"
#include "support/content_server.h"
#include "support/minisign_signer.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

std::string read_whole(const std::string& path) {
  std::stringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

// An environment variable of the test process, which the child inherits, for one scope.
class WithVariable {
 public:
  WithVariable(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
  ~WithVariable() { ::unsetenv(name_); }
  WithVariable(const WithVariable&) = delete;
  WithVariable& operator=(const WithVariable&) = delete;

 private:
  const char* name_;
};

class SelfInstall : public ::testing::Test {
 protected:
  explicit SelfInstall(std::string program_name = "quorvane-launcher") : program_name(std::move(program_name)) {}

  void SetUp() override {
    std::filesystem::create_directories(program_folder);
    write_program(old_program);
  }

  void write_program(const std::string& content) const {
    std::ofstream(program, std::ios::binary | std::ios::trunc) << content;
    std::filesystem::permissions(program, std::filesystem::perms(0755));
  }

  // The child's command line, with the installer published and signed; the last three arguments are the
  // launcher's own.
  std::vector<std::string> command(const std::string& installer) {
    server.publish("/launcher/releases/new", installer);
    return {program,
            std::to_string(server.port()),
            authority_file,
            base64(signer.public_key_file()),
            ContentServer::url("/launcher/releases/new"),
            base64(signer.signature_file(installer)),
            "--minimized",
            "two words",
            "Éléonore"};
  }

  // What is in the program's folder besides the program: leftovers of an interrupted replacement.
  std::vector<std::string> others_in_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(program_folder)) {
      if (entry.path().filename() != program_name) names.push_back(entry.path().filename());
    }
    return names;
  }

  ContentServer server;
  MinisignSigner signer{6};
  TempFolder folder;
  const std::string authority_file = folder.write_file("authority.pem", server.authority_pem());
  // Deep, so that the program's path is longer than a first guess at its length would be (300 bytes and more).
  const std::string program_folder =
      folder / ("app/" + std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c'));
  const std::string program_name;
  const std::string program = program_folder + "/" + program_name;
  const std::string old_program = read_whole(QUORVANE_SELF_INSTALL_CHILD);
  const std::string new_program = read_whole(QUORVANE_NEW_LAUNCHER);
  // Trailing bytes change nothing to how an ELF program runs, and make the write long enough to be hit.
  const std::string large_new_program = new_program + std::string(16 * 1024 * 1024, '\0');
};

// A file may be named as the system marks the running program's file once removed, and be there all the same.
class SelfInstallNamed : public SelfInstall, public ::testing::WithParamInterface<const char*> {
 protected:
  SelfInstallNamed() : SelfInstall(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(ProgramNames, SelfInstallNamed,
                         ::testing::Values("quorvane-launcher", "quorvane-launcher (deleted)"));

TEST_P(SelfInstallNamed, RestartsIntoTheNewProgramInTheSameProcessWithItsArguments) {
  const auto argv = command(new_program);
  // A user's mask that would keep the new program from anyone but its owner.
  const mode_t user_mask = ::umask(077);
  const ChildEnd end = run_child(argv);
  ::umask(user_mask);
  EXPECT_EQ(end.exit_code, 0);
  std::string arguments;
  for (std::size_t index = 1; index < argv.size(); ++index) arguments += (index > 1 ? "|" : "") + argv[index];
  // The old program's inheritable descriptor is not handed over.
  EXPECT_EQ(end.last_event, "new pid-kept=1 fds=0,1,2 argv0=" + program + " args=" + arguments);
  EXPECT_TRUE(read_whole(program) == new_program);
  struct stat status {};
  ASSERT_EQ(::stat(program.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  EXPECT_TRUE(others_in_folder().empty());
}

TEST_F(SelfInstall, ARestartWhileAnotherThreadForksSucceeds) {
  // A child forked while the new program is open for writing holds it open until it ends, and the system
  // refuses to start a program open for writing; the restart waits for it.
  const auto argv = command(large_new_program);
  const WithVariable forking("QUORVANE_FORKING_SIBLING", "1");
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    write_program(old_program);
    const ChildEnd end = run_child(argv);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_TRUE(end.last_event.starts_with("new pid-kept=1 ")) << end.last_event;
  }
}

TEST_F(SelfInstall, ADescriptorAnotherThreadOpensWhileTheRestartWaitsIsNotHandedOver) {
  // Each attempt meets the new program open for writing until the sibling, which opened its socket after the
  // first attempt, lets go of it.
  const WithVariable holding("QUORVANE_HOLDING_SIBLING", "1");
  const ChildEnd end = run_child(command(large_new_program));
  EXPECT_EQ(end.exit_code, 0);
  // "installing", the sibling's hold, then the new program's line.
  EXPECT_EQ(end.events, 3u);
  EXPECT_TRUE(end.last_event.starts_with("new pid-kept=1 fds=0,1,2 ")) << end.last_event;
}

TEST_F(SelfInstall, AProgramFileMovedOrReplacedWhileTheLauncherRunsIsLeftAlone) {
  struct Case {
    const char* name;
    std::string replacement;  // renamed into the program's place; nothing when empty
  };
  const Case cases[] = {
      {"renamed over by a package upgrade", folder.write_file("upgrade", "#!/bin/sh\necho upgraded\n")},
      {"removed", ""},
      {"a folder in its place", folder.make_folder("folder")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_program(old_program);
    const bool is_folder = std::filesystem::is_directory(c.replacement);
    const std::string content = std::filesystem::is_regular_file(c.replacement) ? read_whole(c.replacement) : "";
    const WithVariable replaced("QUORVANE_PROGRAM_REPLACED_BY", c.replacement);
    const ChildEnd end = run_child(command(new_program));
    EXPECT_EQ(end.exit_code, 1);
    // Named as it was named, without the mark the system adds to the path of a program file that is gone.
    EXPECT_EQ(end.last_event, "failed the launcher's program file " + program +
                                  " is no longer the running launcher: it was moved or replaced since the "
                                  "launcher started");
    EXPECT_TRUE(others_in_folder().empty());
    EXPECT_EQ(std::filesystem::exists(program), !c.replacement.empty());
    EXPECT_EQ(std::filesystem::is_directory(program), is_folder);
    if (!content.empty()) {
      EXPECT_TRUE(read_whole(program) == content);
    }
    std::filesystem::remove(program);
  }
}

TEST_F(SelfInstall, AnUnwritableFolderLeavesTheOldProgram) {
  std::filesystem::permissions(program_folder, std::filesystem::perms(0555));
  setenv("QUORVANE_WITHOUT_DAC_OVERRIDE", "1", 1);
  const ChildEnd end = run_child(command(new_program));
  unsetenv("QUORVANE_WITHOUT_DAC_OVERRIDE");
  std::filesystem::permissions(program_folder, std::filesystem::perms(0755));
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_TRUE(end.last_event.starts_with("failed cannot replace the launcher's program file " + program + ": "))
      << end.last_event;
  EXPECT_TRUE(end.last_event.ends_with(" (os error 5)")) << end.last_event;
  EXPECT_TRUE(read_whole(program) == old_program);
  EXPECT_TRUE(others_in_folder().empty());
}

TEST_F(SelfInstall, AKillDuringTheReplacementLeavesTheOldOrTheNewProgramWholeAndTheNextOneCleansUp) {
  const auto argv = command(large_new_program);
  int kept_old = 0;
  int got_new = 0;
  for (const auto delay : {0us, 300us, 1000us, 3000us, 10000us, 30000us, 100000us, 300000us}) {
    SCOPED_TRACE(delay.count());
    write_program(old_program);
    // Killed once the verified download is about to replace the program, after the delay.
    const ChildEnd end = run_child(argv, KillPlan{1, delay});
    const std::string left = read_whole(program);
    const bool old_whole = left == old_program;
    const bool new_whole = left == large_new_program;
    EXPECT_TRUE(old_whole || new_whole) << "a program of " << left.size() << " bytes, killed: " << end.killed;
    kept_old += old_whole;
    got_new += new_whole;
  }
  std::printf("kills that left the old program: %d, the new one: %d, files beside it: %zu\n", kept_old, got_new,
              others_in_folder().size());
  write_program(old_program);
  EXPECT_EQ(run_child(argv).exit_code, 0);
  EXPECT_TRUE(others_in_folder().empty());
}

}  // namespace
}  // namespace quorvane::testing
