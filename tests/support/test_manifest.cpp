/*
 * Builds a manifest of twelve required paths, each listed through add_file with the SHA-256 of
 * "content" and size 0. It can also sign and verify a manifest the way a download would.
 */
#include "support/test_manifest.h"

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "built_in_settings.h"
#include "json/writer.h"
#include "support/test_signer.h"
#include "updater/sha256.h"

namespace quorvane::testing {

updater::Manifest valid_manifest() {
  // The two zeros are the counts that add_file keeps up to date.
  updater::Manifest manifest{1, 42, "3.3.5a-12", fmt::format("https://{}/objects/", settings::CONTENT_HOST), 0, 0, {}};
  const char* paths[] = {"Wow.exe",
                         "d3d9.dll",
                         "Ostrelix.dll",
                         "Extensions/Quorvane/Quorvane.dll",
                         "extensions/pellimark/pellimark.dll",
                         "extensions/qoz-modern-m2/qoz-modern-m2.dll",
                         "Data/common.MPQ",
                         "Data/patch-C.MPQ",
                         "Data/patch-E.MPQ",
                         "Data/patch-P.MPQ",
                         "Data/patch-Z.MPQ",
                         "Data/frFR/locale-frFR.MPQ"};
  for (const char* path : paths) add_file(manifest, path);
  return manifest;
}

void add_file(updater::Manifest& manifest, std::string path, std::uint64_t size) {
  manifest.files.push_back({std::move(path), size, updater::sha256_hex("content")});
  // The count is taken from the list rather than incremented, so it stays right even after a test
  // edits files directly.
  manifest.file_count = manifest.files.size();
  manifest.total_size += size;
}

updater::VerifiedManifest verified(const updater::Manifest& manifest) {
  const TestSigner signer;
  // The manifest is signed and checked with the same default test key.
  auto result = updater::verify_manifest(signer.envelope(json::write_compact(manifest)), signer.public_key());
  if (!result) throw std::runtime_error(result.error());
  return std::move(*result);
}

}  // namespace quorvane::testing
