#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "json/bounded_text.h"
#include "json/record.h"
#include "platform/result.h"
#include "updater/signed_document.h"

namespace quorvane::updater {

struct FileEntry {
  std::string path;
  std::uint64_t size{};
  // 64 digits when well formed; held in place, as a manifest lists up to 100,000 files.
  json::BoundedText<65> sha256;
};

constexpr auto json_record(std::type_identity<FileEntry>) {
  return json::record<FileEntry>("FileEntry", json::field("path", &FileEntry::path),
                                 json::field("size", &FileEntry::size), json::field("sha256", &FileEntry::sha256));
}

inline constexpr std::size_t max_signed_manifest_size = 16 * 1024 * 1024;
inline constexpr std::size_t max_manifest_files = 100'000;

struct Manifest {
  std::uint32_t schema_version{};
  std::uint64_t sequence{};
  std::string client_version;
  std::string object_base_url;
  std::uint64_t file_count{};
  std::uint64_t total_size{};
  std::vector<FileEntry> files;
};

constexpr auto json_record(std::type_identity<Manifest>) {
  return json::record<Manifest>(
      "Manifest", json::field("schema_version", &Manifest::schema_version),
      json::field("sequence", &Manifest::sequence), json::field("client_version", &Manifest::client_version),
      json::field("object_base_url", &Manifest::object_base_url), json::field("file_count", &Manifest::file_count),
      json::field("total_size", &Manifest::total_size),
      json::list_field("files", &Manifest::files, &Manifest::file_count, max_manifest_files));
}

class VerifiedManifest;
// Takes the signed text, which it reads in place: the payload is decoded where it stands instead of beside it.
Result<VerifiedManifest> verify_manifest(std::string signed_text, const ManifestKey& key);

// A manifest that passed every check of verify_manifest, which alone can build one. Its users rely on those
// checks (paths safe and unique ignoring ASCII case, digests well formed, sizes summing without overflow,
// every required file listed) without making them again.
class VerifiedManifest {
 public:
  const Manifest& manifest() const noexcept { return manifest_; }
  // SHA-256 of the signed payload text, in lower-case hexadecimal.
  const std::string& manifest_sha256() const noexcept { return manifest_sha256_; }

 private:
  VerifiedManifest(Manifest manifest, std::string manifest_sha256)
      : manifest_(std::move(manifest)), manifest_sha256_(std::move(manifest_sha256)) {}
  friend Result<VerifiedManifest> verify_manifest(std::string signed_text, const ManifestKey& key);

  Manifest manifest_;
  std::string manifest_sha256_;
};

// Files without which the game cannot run, in lower case; every manifest must list each of them.
inline constexpr std::array<std::string_view, 12> required_client_files{
    "wow.exe",
    "d3d9.dll",
    "ostrelix.dll",
    "extensions/quorvane/quorvane.dll",
    "extensions/pellimark/pellimark.dll",
    "extensions/qoz-modern-m2/qoz-modern-m2.dll",
    "data/common.mpq",
    "data/patch-c.mpq",
    "data/patch-e.mpq",
    "data/patch-p.mpq",
    "data/patch-z.mpq",
    "data/frfr/locale-frfr.mpq",
};

// Adds the ASCII-lower-cased path of every entry; the caller reserves room for files.size() entries.
void manifest_path_set(const std::vector<FileEntry>& files, std::unordered_set<std::string>& paths);

}  // namespace quorvane::updater
