#include "selfupdate/installer_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/content_server.h"

namespace quorvane::selfupdate {
namespace {

using testing::ContentServer;

class Chunks final : public DownloadListener {
 public:
  void on_chunk(std::size_t length, std::optional<std::uint64_t>) override { received += length; }
  void on_finished() override { finished = true; }
  std::size_t received = 0;
  bool finished = false;
};

// The limit that keeps a hostile server from growing memory, shown with a small one.
TEST(InstallerDownload, RefusesABodyPastTheLimitBeforeKeepingIt) {
  constexpr std::size_t limit = 100'000;
  struct Case {
    const char* name;
    testing::Reply reply;
    bool accepted;
  };
  testing::Reply unannounced = testing::body_reply(std::string(limit + 1, 'u'));
  unannounced.true_length = false;
  const std::vector<Case> cases{
      {"exactly the limit", testing::body_reply(std::string(limit, 'a')), true},
      {"announced past the limit", testing::body_reply(std::string(limit + 1, 'b')), false},
      {"past the limit without announcing it", unannounced, false},
      {"endless", testing::endless_reply(std::string(4096, 'e')), false},
  };
  ContentServer server;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    server.script("/installer", {test.reply});
    auto client = testing::test_http_client(server);
    ASSERT_TRUE(client);
    Chunks chunks;
    const LauncherUpdate update{"0.3.3", "0.3.4", {}, {}, ContentServer::url("/installer"), "c2ln"};
    const auto download = download_installer(*client, update, chunks, limit);
    EXPECT_LE(chunks.received, limit);
    EXPECT_EQ(chunks.finished, test.accepted);
    if (test.accepted) {
      ASSERT_TRUE(download);
      EXPECT_EQ(download->size(), limit);
    } else {
      ASSERT_FALSE(download);
      EXPECT_EQ(download.error().kind, UpdaterFailure::Kind::http_client);
      EXPECT_EQ(download.error().text, "the installer is larger than 100000 bytes");
    }
  }
}

}  // namespace
}  // namespace quorvane::selfupdate
