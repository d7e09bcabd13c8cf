// Busy between the long operations: an update or a game excludes the other long operations at once, while the
// status and the news are answered as usual.
#include <gtest/gtest.h>

#include <string>

#include "command_test.h"
#include "json/writer.h"
#include "support/publisher.h"
#include "support/test_content_access.h"
#include "updater/sha256.h"

namespace quorvane::commands {
namespace {

constexpr const char* busy_refusal_record =
    R"({"code":"unknown","detail":"Une opération est déjà en cours.","message":"Le launcher a rencontré une erreur.","retryable":false})";

class LongOperations : public CommandTest {
 protected:
  LongOperations() { publisher.publish_news(json::write_compact(sample_news())); }

  // What the page may still do while a long operation holds Busy: start none other, ask for status and news.
  void expect_only_status_and_news_answered(const char* state) {
    for (const auto& [name, args] : {std::pair{"update_client", update_args(true)}, {"launch_game", folder_args()}}) {
      SCOPED_TRACE(name);
      const auto refused = call(name, args);
      EXPECT_FALSE(refused.resolved);
      EXPECT_EQ(refused.json, busy_refusal_record);
      EXPECT_TRUE(refused.busy);
    }
    const auto status = call("client_status", folder_args());
    EXPECT_TRUE(status.resolved);
    EXPECT_NE(status.json.find(std::string(R"("state":")") + state + '"'), std::string::npos) << status.json;
    EXPECT_TRUE(call("launcher_news", "{}").resolved);
    EXPECT_TRUE(app.busy.held());
  }
};

TEST_F(LongOperations, AnUpdateRunsOnAloneWhileStatusAndNewsAreAnswered) {
  auto files = client_files(waiting_game);
  publisher.publish(files);
  // One download stands still in its middle until the test lets it go.
  const auto& held = files[1];
  const std::string held_object = testing::object_path(updater::sha256_hex(held.content));
  server.script(held_object, {testing::held_reply(held.content, held.content.size() / 2)});

  const auto first = send("update_client", update_args(false));
  ASSERT_TRUE(eventually([&] { return server.request_count(held_object) == 1; }));
  // The synchronisation's marker is down while it changes the folder.
  expect_only_status_and_news_answered("incomplete");
  EXPECT_FALSE(first->answered());

  server.release_held();
  const auto answer = first->wait();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, R"({"version":"3.3.5a-12","changed_files":12})");
  EXPECT_FALSE(answer->busy);
  EXPECT_EQ(first->count(), 1u);

  const auto third = call("update_client", update_args(false));
  EXPECT_EQ(third.json, R"({"version":"3.3.5a-12","changed_files":0})");
}

TEST_F(LongOperations, AGameExcludesUpdatesAndOtherGamesUntilItEnds) {
  install();
  const auto game = send("launch_game", folder_args());
  ASSERT_TRUE(eventually([&] { return client.exists("game.pid"); }));
  expect_only_status_and_news_answered("ready");
  EXPECT_FALSE(game->answered());

  client.write_file("game.release", "");
  const auto answer = game->wait();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "null");
  EXPECT_FALSE(app.busy.held());
  EXPECT_TRUE(call("update_client", update_args(false)).resolved);
}

TEST_F(LongOperations, LongOperationsTakeBusyInTheOrderThePageSentThem) {
  // The jobs break down at once, so that many rounds run quickly: the order at stake is that of taking Busy.
  testing::break_jobs_with("plus de mémoire");
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    const auto update = send("update_client", update_args(false));
    const auto game = send("launch_game", folder_args());
    const auto first = update->wait();
    ASSERT_TRUE(first);
    // Whether the game was refused depends on how soon the update ended; the update never is.
    ASSERT_NE(first->json, busy_refusal_record);
    ASSERT_TRUE(game->wait());
  }
}

}  // namespace
}  // namespace quorvane::commands
