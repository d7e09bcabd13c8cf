#pragma once

// Deterministic clients for the synchronisation benchmarks: the same plan always gives the same bytes, so
// that every run, and both sides of a ratio, handle the same data.

#include <cstdint>
#include <string>
#include <vector>

#include "updater/manifest.h"

namespace quorvane::bench {

struct PlannedFile {
  std::string path;
  std::uint64_t size;
};

// About 2 GB: the required files, four of them of hundreds of MB, and with small_files more of a few KB.
std::vector<PlannedFile> two_gigabyte_client(bool small_files);
// 100,000 small files, the required ones included.
std::vector<PlannedFile> hundred_thousand_file_client();

// Writes each file's object into object_dir under its SHA-256 (kept when already there); the manifest entries.
std::vector<updater::FileEntry> write_objects(const std::string& object_dir, const std::vector<PlannedFile>& plan);
// Writes each file in its place inside client_dir, folders created; the manifest entries.
std::vector<updater::FileEntry> write_client(const std::string& client_dir, const std::vector<PlannedFile>& plan);

// The signed manifest listing the entries in order, with objects under the content host's /objects/.
std::string signed_manifest(const std::vector<updater::FileEntry>& entries);

}  // namespace quorvane::bench
