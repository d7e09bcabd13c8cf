// The input is a manifest payload; the harness signs it with its own key so that every check after the
// signature is reached, then holds the result to the invariants its users rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "support/test_signer.h"
#include "updater/ascii_case.h"
#include "updater/hex.h"
#include "updater/manifest.h"
#include "updater/path_rules.h"

namespace {

void check_invariants(const quorvane::updater::VerifiedManifest& verified) {
  const auto& m = verified.manifest();
  if (m.schema_version != 1 || m.sequence == 0 || m.files.empty() || m.file_count != m.files.size()) std::abort();
  std::unordered_set<std::string> paths;
  std::uint64_t total = 0;
  for (const auto& entry : m.files) {
    if (!quorvane::updater::check_client_path(entry.path)) std::abort();
    if (!paths.insert(quorvane::updater::ascii_lowercase(entry.path)).second) std::abort();
    if (!quorvane::updater::is_lower_hex(entry.sha256, 64)) std::abort();
    if (__builtin_add_overflow(total, entry.size, &total)) std::abort();
  }
  if (total != m.total_size || !quorvane::updater::is_lower_hex(verified.manifest_sha256(), 64)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::testing::TestSigner signer;
  const std::string payload(reinterpret_cast<const char*>(data), size);
  auto verified = quorvane::updater::verify_manifest(signer.envelope(payload), signer.public_key());
  if (verified) check_invariants(*verified);
  return 0;
}
