/*
 * Keeps the job client configuration and an optional breakdown text in globals guarded by one
 * mutex. serve_jobs_from sets the configuration and clears the breakdown, break_jobs_with sets the
 * breakdown, and build_job_http_client reads both.
 */
#include "support/test_content_access.h"

#include <mutex>
#include <optional>
#include <stdexcept>

#include "commands/content_access.h"
#include "support/test_signer.h"

namespace quorvane {
namespace {

std::mutex mutex;
testing::TestOverrides job_client;
std::optional<std::string> breakdown;

}  // namespace

namespace testing {

void serve_jobs_from(const ContentServer& server) {
  testing::TestOverrides client;
  client.extra_root_certificates = server.authority_pem();
  client.content_port = server.port();
  serve_jobs_from(std::move(client));
}

void serve_jobs_from(testing::TestOverrides client) {
  std::lock_guard lock(mutex);
  job_client = std::move(client);
  breakdown.reset();
}

void break_jobs_with(std::string what) {
  std::lock_guard lock(mutex);
  breakdown = std::move(what);
}

}  // namespace testing

namespace commands {

Result<http::HttpClient> build_job_http_client() {
  std::unique_lock lock(mutex);
  if (breakdown) throw std::runtime_error(*breakdown);
  // The configuration is copied so that the client is built after the lock is released.
  const testing::TestOverrides client = job_client;
  lock.unlock();
  return testing::build_test_http_client(client);
}

// This is the key of a default-seeded TestSigner, the same key a Publisher built with seed 0 signs
// with.
Result<updater::ManifestKey> load_job_manifest_key() { return testing::TestSigner{}.public_key(); }

}  // namespace commands
}  // namespace quorvane
