/*
 * Builds benchmark client plans, then writes each planned file as pseudo-random bytes that depend
 * only on its path and byte offset. write_generated makes those bytes in 8 MB chunks and hashes
 * each chunk with SHA-256 as it goes. write_objects keeps each result in a flat folder named by
 * its digest, while write_client puts it at its path inside a client folder. Both writers return
 * manifest entries of path, size and hex digest, which signed_manifest turns into a signed
 * envelope.
 */
#include "generated_client.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "built_in_settings.h"
#include "json/writer.h"
#include "support/test_signer.h"
#include "updater/sha256.h"

namespace quorvane::bench {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t MB = 1'000'000;
constexpr std::size_t chunk_size = 8 * 1024 * 1024;

// splitmix64: fast, and every (path, offset) gives fixed bytes.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Folds each byte of the path into the hash by xor then multiply, so each path gets its own seed.
std::uint64_t path_seed(const std::string& path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Writes the planned bytes to `file` and returns their digest.
std::string write_generated(const fs::path& file, const PlannedFile& planned) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + file.string());
  updater::Sha256 digest;
  std::string chunk;
  const std::uint64_t seed = path_seed(planned.path);
  for (std::uint64_t offset = 0; offset < planned.size; offset += chunk_size) {
    // The last chunk holds only the remainder; a 6000-byte file is one chunk of 6000 bytes.
    chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, planned.size - offset)));
    for (std::size_t i = 0; i < chunk.size(); i += 8) {
      // chunk_size is a multiple of 8, so offset + i is the absolute byte position and the bytes
      // do not depend on the chunking; each word is stored low byte first, and the last word is
      // cut short, e.g. 400 MB + 12345 leaves a single byte.
      const std::uint64_t word = mix(seed ^ (offset + i));
      for (std::size_t j = 0; j < 8 && i + j < chunk.size(); ++j) chunk[i + j] = static_cast<char>(word >> (8 * j));
    }
    digest.update(chunk);
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  return digest.finish_hex();
}

std::vector<PlannedFile> required_files(std::uint64_t small_size) {
  std::vector<PlannedFile> files;
  for (const char* path : {"Wow.exe", "d3d9.dll", "Ostrelix.dll", "Extensions/Quorvane/Quorvane.dll",
                           "extensions/pellimark/pellimark.dll", "extensions/qoz-modern-m2/qoz-modern-m2.dll",
                           "Data/common.MPQ", "Data/patch-C.MPQ", "Data/patch-E.MPQ", "Data/patch-P.MPQ",
                           "Data/patch-Z.MPQ", "Data/frFR/locale-frFR.MPQ"}) {
    files.push_back({path, small_size});
  }
  return files;
}

}  // namespace

std::vector<PlannedFile> two_gigabyte_client(bool small_files) {
  // All twelve required files start at 6000 bytes; the four below are then enlarged to about 1.9
  // GB together.
  std::vector<PlannedFile> files = required_files(6000);
  for (auto& file : files) {
    if (file.path == "Data/common.MPQ") file.size = 600 * MB;
    if (file.path == "Data/patch-C.MPQ") file.size = 500 * MB;
    if (file.path == "Data/patch-Z.MPQ") file.size = 400 * MB;
    if (file.path == "Data/frFR/locale-frFR.MPQ") file.size = 400 * MB + 12345;
  }
  if (small_files) {
    for (std::uint64_t i = 0; i < 5000; ++i) {
      // Sizes run from 2048 to 30719 bytes: i = 1 gives Interface/AddOns/Pack01/file0001.lua of
      // 2048 + 7919 = 9967 bytes.
      files.push_back({fmt::format("Interface/AddOns/Pack{:02}/file{:04}.lua", i % 50, i), 2048 + i * 7919 % 28672});
    }
  }
  return files;
}

std::vector<PlannedFile> hundred_thousand_file_client() {
  std::vector<PlannedFile> files = required_files(700);
  // Short paths: the signed manifest of 100,000 entries must stay under its 16 MiB limit.
  for (std::uint64_t i = files.size(); i < updater::max_manifest_files; ++i) {
    files.push_back({fmt::format("p{:03}/f{:05}", i % 500, i), 200 + i * 131 % 1800});
  }
  return files;
}

std::vector<updater::FileEntry> write_objects(const std::string& object_dir, const std::vector<PlannedFile>& plan) {
  fs::create_directories(object_dir);
  // Every file is written under this one scratch name and then renamed, because its digest name is
  // known only once all its bytes are hashed.
  const fs::path scratch = fs::path(object_dir) / "incoming";
  std::vector<updater::FileEntry> entries;
  for (const auto& planned : plan) {
    std::string digest = write_generated(scratch, planned);
    fs::rename(scratch, fs::path(object_dir) / digest);
    entries.push_back({planned.path, planned.size, std::move(digest)});
  }
  return entries;
}

std::vector<updater::FileEntry> write_client(const std::string& client_dir, const std::vector<PlannedFile>& plan) {
  std::vector<updater::FileEntry> entries;
  for (const auto& planned : plan) {
    const fs::path file = fs::path(client_dir) / planned.path;
    fs::create_directories(file.parent_path());
    entries.push_back({planned.path, planned.size, write_generated(file, planned)});
  }
  return entries;
}

std::string signed_manifest(const std::vector<updater::FileEntry>& entries) {
  updater::Manifest manifest{1, 1, "3.3.5a-12", fmt::format("https://{}/objects/", settings::CONTENT_HOST), 0, 0, {}};
  manifest.files = entries;
  // The count and total are computed from the entries, so they match the listed files.
  manifest.file_count = entries.size();
  for (const auto& entry : entries) manifest.total_size += entry.size;
  return testing::TestSigner{}.envelope(json::write_compact(manifest));
}

}  // namespace quorvane::bench
