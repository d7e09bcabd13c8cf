// The status, update and news commands through the dispatcher, against the test content server.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "built_in_settings.h"
#include "command_test.h"
#include "commands/command_handler.h"
#include "json/writer.h"
#include "support/publisher.h"
#include "support/scratch_mount.h"
#include "support/test_content_access.h"

namespace quorvane::commands {
namespace {

using testing::manifest_path;
using testing::news_path;

// Guards the other tests, which publish on the test content server and count its requests: that
// only works while the built-in manifest and news addresses are that server's addresses for the
// same paths.
TEST(BuiltInSettings, AddressesAreTheContentServersManifestAndNews) {
  EXPECT_EQ(settings::MANIFEST_URL, testing::ContentServer::url(manifest_path));
  EXPECT_EQ(settings::NEWS_URL, testing::ContentServer::url(news_path));
}

using BlockingCommands = CommandTest;

// Takes one client folder from empty to ready. Status first reports install_required with no local
// version. The update installs the published files and reports their version and changed-file
// count. Status then reports ready with both versions equal, and news returns the published feed.
TEST_F(BlockingCommands, EachCommandAnswersWithItsRecord) {
  publisher.publish(client_files("exit 0\n"));
  publisher.publish_news(json::write_compact(sample_news()));

  const auto before = call("client_status", folder_args());
  EXPECT_TRUE(before.resolved);
  EXPECT_EQ(before.json,
            R"({"state":"install_required","can_launch":false,"local_version":null,"remote_version":"3.3.5a-12"})");

  const auto update = call("update_client", update_args(false));
  EXPECT_TRUE(update.resolved);
  EXPECT_EQ(update.json, R"({"version":"3.3.5a-12","changed_files":12})");
  // The answer's busy flag is false because Busy was released before the reply went out. Every
  // progress event, by contrast, was emitted while Busy was held.
  EXPECT_FALSE(update.busy);
  const auto events = shell.events();
  ASSERT_FALSE(events.empty());
  for (const auto& event : events) {
    EXPECT_EQ(event.name, "launcher-progress");
    EXPECT_TRUE(event.busy);
  }
  // The installed Wow.exe is exactly what client_files built: the shebang line followed by the
  // script body given to publish.
  EXPECT_EQ(client.read_file("Wow.exe"), "#!/bin/sh\nexit 0\n");

  const auto after = call("client_status", folder_args());
  EXPECT_EQ(after.json,
            R"({"state":"ready","can_launch":true,"local_version":"3.3.5a-12","remote_version":"3.3.5a-12"})");

  const auto news = call("launcher_news", "{}");
  EXPECT_TRUE(news.resolved);
  // The page gets the feed as serialize_news_feed writes it, not the compact text that was
  // published, so the expected text goes through the same function.
  EXPECT_EQ(news.json, updater::serialize_news_feed(sample_news()));
  EXPECT_FALSE(app.busy.held());
}

// Nothing is kept between calls: two rounds of status and news make two requests each for the
// manifest and for the news file.
TEST_F(BlockingCommands, EveryCallDownloadsAnew) {
  publisher.publish(client_files("exit 0\n"));
  publisher.publish_news(json::write_compact(sample_news()));
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(call("client_status", folder_args()).resolved);
    EXPECT_TRUE(call("launcher_news", "{}").resolved);
  }
  EXPECT_EQ(server.request_count(manifest_path), 2u);
  EXPECT_EQ(server.request_count(news_path), 2u);
}

// Each failed update must release Busy before its rejection is sent. The last call resolving shows
// that no hold was left behind by either failure.
TEST_F(BlockingCommands, AnUpdateThatFailsClearsBusyBeforeItsRejection) {
  // A manifest signed with another key than the one built in.
  testing::Publisher stranger(server, 7);
  // stranger publishes on the same server, so the update fetches a manifest whose signature does
  // not match the built-in key.
  stranger.publish(client_files("exit 0\n"));
  const auto refused = call("update_client", update_args(false));
  EXPECT_FALSE(refused.resolved);
  EXPECT_EQ(refused.json, error_record("Signature du document invalide."));
  EXPECT_FALSE(refused.busy);

  // A redirect is the final answer: it is not followed.
  publisher.publish(client_files("exit 0\n"));
  // The manifest path answers once with a 302 whose Location is another path on the same server.
  // The error quotes that status, and a request count of zero for the target shows it was never
  // fetched.
  server.script(std::string(manifest_path),
                {{302, {{"Location", testing::ContentServer::url("/elsewhere.json")}}, {}, {}, 0, true}});
  const auto redirected = call("update_client", update_args(false));
  EXPECT_EQ(redirected.json, error_record("Manifeste indisponible (302 Found)."));
  EXPECT_FALSE(redirected.busy);
  EXPECT_EQ(server.request_count("/elsewhere.json"), 0u);

  // The next call is accepted and works.
  EXPECT_TRUE(call("update_client", update_args(false)).resolved);
}

// A 64 KiB scratch mount over the client folder cannot hold the extra archive, so the update fails
// for lack of space. Its record carries the disk_full code and the OS error text.
TEST_F(BlockingCommands, AFullDiskReachesThePageAsSuchWithBusyClear) {
  const testing::ScratchMount small(client.path(), 0, "size=64k");
  // When the mount cannot be made, refusal() holds the reason and the test is skipped with it
  // rather than failed.
  if (!small.refusal().empty()) GTEST_SKIP() << small.refusal();
  auto files = client_files("exit 0\n");
  // 256 * 1024 = 262144 bytes, four times the size of the mount, so this file alone cannot fit.
  files.push_back({"Data/patch-big.MPQ", std::string(256 * 1024, 'x')});
  publisher.publish(files);

  const auto answer = call("update_client", update_args(false));
  EXPECT_FALSE(answer.resolved);
  EXPECT_NE(answer.json.find(R"("code":"disk_full")"), std::string::npos) << answer.json;
  EXPECT_NE(answer.json.find("(os error 112)"), std::string::npos) << answer.json;
  EXPECT_FALSE(answer.busy);
}

// testing::break_jobs_with makes the jobs throw with the given text. Each command must wrap that
// text in its own failure sentence and still leave Busy clear.
TEST_F(BlockingCommands, AJobThatBreaksDownIsWordedByItsCommand) {
  struct Case {
    const char* name;
    bool with_folder;
    const char* join_failure;
  };
  const Case cases[] = {
      {"client_status", true, "La vérification du client a échoué : "},
      {"update_client", true, "Le processus de mise à jour a échoué : "},
      {"launcher_news", false, "La récupération des nouveautés a échoué : "},
      {"launch_game", true, "Le processus du jeu a échoué : "},
  };
  testing::break_jobs_with("plus de mémoire");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // update_client also needs repair, and launcher_news takes no folder; the other commands get
    // folder_args.
    const std::string args = std::string(c.name) == "update_client" ? update_args(true)
                             : c.with_folder                        ? folder_args()
                                                                    : "{}";
    const auto answer = call(c.name, args);
    EXPECT_FALSE(answer.resolved);
    // The expected record reads as the command's failure prefix, then the generic sentence for a
    // job stopped by an exception, then the thrown text.
    EXPECT_EQ(answer.json,
              error_record(std::string(c.join_failure) + "la tâche s’est arrêtée sur une exception : plus de mémoire"));
    EXPECT_FALSE(answer.busy);
    EXPECT_FALSE(app.busy.held());
  }
}

TEST_F(BlockingCommands, RefusedArgumentsLeaveBusyAsItWas) {
  publisher.publish(client_files("exit 0\n"));
  const std::string missing_repair =
      "invalid args `repair` for command `update_client`: command update_client missing required key repair";
  EXPECT_EQ(call("update_client", folder_args()).json, R"(")" + missing_repair + R"(")");
  EXPECT_FALSE(app.busy.held());
  EXPECT_EQ(call("launch_game", R"({"clientDir":null})").json,
            R"("invalid args `clientDir` for command `launch_game`: invalid type: null, expected a string")");
  EXPECT_FALSE(app.busy.held());

  // Held by another operation: the refusal of the arguments comes first and Busy stays with its owner.
  auto other = app.busy.try_take();
  EXPECT_EQ(call("update_client", folder_args()).json, R"(")" + missing_repair + R"(")");
  EXPECT_TRUE(app.busy.held());
  other.reset();

  EXPECT_TRUE(call("update_client", update_args(false)).resolved);
  EXPECT_TRUE(server.request_count(manifest_path) == 1u);
}

// A reply channel whose first answer fails as an allocation would; later answers are recorded.
class ReplyFailingOnce final : public ReplyChannel {
 public:
  // The shared slot is where the test reads the single answer that gets through. The recorder is
  // given busy so that answer can note whether Busy was held at that moment.
  ReplyFailingOnce(std::shared_ptr<testing::AnswerSlot> slot, const Busy& busy) : recorder_(std::move(slot), &busy) {}
  void resolve(std::string json) override {
    fail_once();
    recorder_.resolve(std::move(json));
  }
  void reject(std::string json) override {
    fail_once();
    recorder_.reject(std::move(json));
  }

 private:
  // failed_ is set before the throw, so only the first answer throws. The next answer, whether
  // resolve or reject, reaches the recorder.
  void fail_once() {
    if (!failed_) {
      failed_ = true;
      throw std::bad_alloc();
    }
  }

  bool failed_ = false;
  testing::RecordingReply recorder_;
};

// In every case the first answer throws std::bad_alloc. The dispatcher must then reject with a
// breakdown record built from that exception's text, whether the throw came from a direct answer,
// an argument refusal or a job's failure.
TEST_F(BlockingCommands, AReplyThatCannotBeWrittenIsAnsweredWithTheBreakdownRecord) {
  const std::string escaped = "la tâche s’est arrêtée sur une exception : std::bad_alloc";
  struct Case {
    const char* name;
    std::string args;
    std::string reply;
  };
  const Case cases[] = {
      // Answered at once on the main thread.
      {"choose_client_dir", "{}", error_record(escaped)},
      // The dispatcher's own refusal.
      {"update_client", folder_args(), error_record("Le processus de mise à jour a échoué : " + escaped)},
      // The job's failure (nothing is published).
      {"update_client", update_args(false), error_record("Le processus de mise à jour a échoué : " + escaped)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + c.args);
    const auto slot = std::make_shared<testing::AnswerSlot>();
    // The Call owns its reply channel, so each case builds a fresh ReplyFailingOnce with its own
    // throwing first answer.
    Call call{c.name, c.args, std::make_unique<ReplyFailingOnce>(slot, app.busy)};
    ASSERT_TRUE(command_handler(app, call));
    const auto answer = slot->wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->resolved);
    EXPECT_EQ(answer->json, c.reply);
    EXPECT_FALSE(answer->busy);
    // A count of one means the failed first answer was not recorded and only one fallback answer
    // was sent.
    EXPECT_EQ(slot->count(), 1u);
  }
  EXPECT_FALSE(app.busy.held());
}

}  // namespace
}  // namespace quorvane::commands
