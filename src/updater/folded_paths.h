#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "updater/manifest.h"

namespace quorvane::updater {

// The paths of a manifest's entries, told apart only after ASCII lower-casing. A table of entry numbers keyed by
// the folded path takes four bytes a slot, where a set of lower-cased copies would take a string and a node for
// each of up to 100,000 entries.
class FoldedPaths {
 public:
  // Room for every entry of files, which must outlive this.
  explicit FoldedPaths(std::span<const FileEntry> files);

  // Adds the path of files[index]; false when an entry added before has the same path after ASCII lower-casing.
  // Entries are added in list order, from the first.
  bool insert(std::size_t index);
  // Whether an added path equals this one after ASCII lower-casing.
  bool contains(std::string_view path) const;

 private:
  // The slot that holds the path, or the empty slot where it would go.
  std::size_t find(std::string_view path, std::uint64_t hash) const;

  // Hashes the paths that come next in list order and asks for their slots early: the table is larger than the
  // caches, and a slot read only when its entry is added would keep every addition waiting on memory.
  std::uint64_t hash_ahead_of(std::size_t index);

  static constexpr std::size_t lookahead = 16;

  std::span<const FileEntry> files_;
  std::size_t hashed_ = 0;  // entries whose hash was taken; the last `lookahead` of them are kept below
  std::array<std::uint64_t, lookahead> hashes_ahead_{};
  // The upper half of the path's hash above the entry number + 1, so that most probes that meet another path
  // are settled without reading it; 0 marks an empty slot.
  std::vector<std::uint64_t> slots_;
};

}  // namespace quorvane::updater
