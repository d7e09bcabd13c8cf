/*
 * Turns a list of client files into served objects and a signed manifest on a ContentServer.
 * publish hashes each file, serves its content at the object path of its SHA-256, lists path, size
 * and digest in a manifest and fills in its counts. It then hands the manifest to
 * publish_manifest, which serializes it compactly and serves it inside the signer's envelope.
 */
#include "support/publisher.h"

#include "json/writer.h"
#include "support/test_manifest.h"
#include "updater/sha256.h"

namespace quorvane::testing {

std::string object_path(std::string_view sha256) { return "/objects/" + std::string(sha256); }

std::vector<ClientFile> required_client_files() {
  std::vector<ClientFile> files;
  // Each content names its own path, so no two of these files share a digest.
  for (const auto& entry : valid_manifest().files) files.push_back({entry.path, "bytes of " + entry.path});
  return files;
}

Publisher::Publisher(ContentServer& server, std::uint8_t signer_seed) : Publisher(server, TestSigner(signer_seed)) {}

Publisher::Publisher(ContentServer& server, TestSigner signer) : server_(server), signer_(std::move(signer)) {}

updater::Manifest Publisher::publish(const std::vector<ClientFile>& files, std::uint64_t sequence,
                                     std::string client_version) {
  updater::Manifest manifest{1, sequence, std::move(client_version), ContentServer::url("/objects/"), 0, 0, {}};
  for (const auto& file : files) {
    const std::string digest = updater::sha256_hex(file.content);
    // Files with equal content publish the same object twice, yet they remain two separate
    // manifest entries.
    server_.publish(object_path(digest), file.content);
    manifest.files.push_back({file.path, file.content.size(), digest});
    manifest.total_size += file.content.size();
  }
  manifest.file_count = manifest.files.size();
  publish_manifest(manifest);
  return manifest;
}

void Publisher::publish_manifest(const updater::Manifest& manifest) {
  server_.publish(std::string(manifest_path), signer_.envelope(json::write_compact(manifest)));
}

void Publisher::publish_news(std::string_view payload) {
  server_.publish(std::string(news_path), signer_.envelope(payload));
}

}  // namespace quorvane::testing
