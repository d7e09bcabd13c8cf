// The Linux launcher replacing its own program file and restarting into the new one, in a real child process:
// the program keeps its process id and its arguments, an unwritable folder leaves the old program, and a kill at
// any moment of the replacement leaves either the old program or the new one, whole.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

class SelfInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write_file("app/quorvane-launcher", old_program);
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
    for (const auto& entry : std::filesystem::directory_iterator(folder / "app")) {
      if (entry.path().filename() != "quorvane-launcher") names.push_back(entry.path().filename());
    }
    return names;
  }

  ContentServer server;
  MinisignSigner signer{6};
  TempFolder folder;
  const std::string authority_file = folder.write_file("authority.pem", server.authority_pem());
  const std::string program = folder / "app/quorvane-launcher";
  const std::string old_program = read_whole(QUORVANE_SELF_INSTALL_CHILD);
  const std::string new_program = read_whole(QUORVANE_NEW_LAUNCHER);
};

TEST_F(SelfInstall, RestartsIntoTheNewProgramInTheSameProcessWithItsArguments) {
  const auto argv = command(new_program);
  const ChildEnd end = run_child(argv);
  EXPECT_EQ(end.exit_code, 0);
  std::string arguments;
  for (std::size_t index = 1; index < argv.size(); ++index) arguments += (index > 1 ? "|" : "") + argv[index];
  EXPECT_EQ(end.last_event, "new pid-kept=1 args=" + arguments);
  EXPECT_TRUE(read_whole(program) == new_program);
  struct stat status {};
  ASSERT_EQ(::stat(program.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u);
  EXPECT_TRUE(others_in_folder().empty());
}

TEST_F(SelfInstall, AnUnwritableFolderLeavesTheOldProgram) {
  std::filesystem::permissions(folder / "app", std::filesystem::perms(0555));
  setenv("QUORVANE_WITHOUT_DAC_OVERRIDE", "1", 1);
  const ChildEnd end = run_child(command(new_program));
  unsetenv("QUORVANE_WITHOUT_DAC_OVERRIDE");
  std::filesystem::permissions(folder / "app", std::filesystem::perms(0755));
  EXPECT_EQ(end.exit_code, 1);
  EXPECT_TRUE(end.last_event.starts_with("failed cannot replace the launcher's program file " + program + ": "))
      << end.last_event;
  EXPECT_TRUE(end.last_event.ends_with(" (os error 5)")) << end.last_event;
  EXPECT_TRUE(read_whole(program) == old_program);
  EXPECT_TRUE(others_in_folder().empty());
}

TEST_F(SelfInstall, AKillDuringTheReplacementLeavesTheOldOrTheNewProgramWhole) {
  // Trailing bytes change nothing to how an ELF program runs, and make the write long enough to be hit.
  const std::string large_new_program = new_program + std::string(16 * 1024 * 1024, '\0');
  const auto argv = command(large_new_program);
  int kept_old = 0;
  int got_new = 0;
  for (const auto delay : {0us, 300us, 1000us, 3000us, 10000us, 30000us, 100000us, 300000us}) {
    SCOPED_TRACE(delay.count());
    folder.write_file("app/quorvane-launcher", old_program);
    // Killed once the verified download is about to replace the program, after the delay.
    const ChildEnd end = run_child(argv, KillPlan{1, delay});
    const std::string left = read_whole(program);
    const bool old_whole = left == old_program;
    const bool new_whole = left == large_new_program;
    EXPECT_TRUE(old_whole || new_whole) << "a program of " << left.size() << " bytes, killed: " << end.killed;
    kept_old += old_whole;
    got_new += new_whole;
  }
  std::printf("kills that left the old program: %d, the new one: %d\n", kept_old, got_new);
}

}  // namespace
}  // namespace quorvane::testing
