#pragma once

// Publishes a client on a test content server as the real publisher does: every file as an object named by
// its SHA-256 under /objects/, a signed manifest listing them, and a signed news feed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/content_server.h"
#include "support/test_signer.h"
#include "updater/manifest.h"

namespace quorvane::testing {

inline constexpr std::string_view manifest_path = "/client/manifests/stable.json";
inline constexpr std::string_view news_path = "/launcher/news/stable.json";

// "/objects/" + the digest
std::string object_path(std::string_view sha256);

struct ClientFile {
  std::string path;
  std::string content;
};

// The files every manifest must list, each with a short content of its own.
std::vector<ClientFile> required_client_files();

class Publisher {
 public:
  explicit Publisher(ContentServer& server, std::uint8_t signer_seed = 0);
  Publisher(ContentServer& server, TestSigner signer);

  // The key that verifies what this publisher signs.
  const updater::ManifestKey& key() const { return signer_.public_key(); }
  const TestSigner& signer() const { return signer_; }

  // Serves the objects and a manifest listing the files in this order; returns that manifest.
  updater::Manifest publish(const std::vector<ClientFile>& files, std::uint64_t sequence = 1,
                            std::string client_version = "3.3.5a-12");
  // Serves the manifest as given (it may break rules) signed, without touching the objects.
  void publish_manifest(const updater::Manifest& manifest);
  // Serves the payload signed as the news feed.
  void publish_news(std::string_view payload);

 private:
  ContentServer& server_;
  TestSigner signer_;
};

}  // namespace quorvane::testing
