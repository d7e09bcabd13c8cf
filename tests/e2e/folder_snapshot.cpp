/*
 * Reads a folder tree into a map from each file's root-relative path, with forward slashes, to its
 * bytes, so two folders compare as two maps.
 */
#include "e2e/folder_snapshot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

namespace fs = std::filesystem;

FolderSnapshot snapshot_folder(const std::string& root) {
  FolderSnapshot snapshot;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const auto status = item.symlink_status();
    if (fs::is_directory(status)) continue;
    const std::string relative = fs::relative(item.path(), root).generic_string();
    // Symlinks and other entries that are not regular files record a fixed text instead of being
    // followed.
    if (!fs::is_regular_file(status)) {
      snapshot[relative] = "<not a regular file>";
      continue;
    }
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) throw std::runtime_error("cannot read " + item.path().string());
    snapshot[relative] = std::move(bytes).str();
  }
  return snapshot;
}

}  // namespace quorvane::testing
