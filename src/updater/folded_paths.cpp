#include "updater/folded_paths.h"

#include <bit>

#include "updater/ascii_case.h"

namespace quorvane::updater {
namespace {

// FNV-1a over the folded bytes, its upper half folded into the lower one that picks the slot.
std::uint64_t folded_hash(std::string_view path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char byte : path) hash = (hash ^ static_cast<unsigned char>(ascii_lowercase(byte))) * 1099511628211ull;
  return hash ^ (hash >> 32);
}

std::uint64_t tag_of(std::uint64_t hash) { return hash & 0xFFFF'FFFF'0000'0000ull; }
std::uint64_t entry_of(std::uint64_t slot) { return slot & 0xFFFF'FFFFull; }

bool folded_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lowercase(a[i]) != ascii_lowercase(b[i])) return false;
  }
  return true;
}

}  // namespace

// At most half full, so that a probe run stays short.
FoldedPaths::FoldedPaths(std::span<const FileEntry> files)
    : files_(files), slots_(std::bit_ceil(2 * files.size() + 2), 0) {}

std::size_t FoldedPaths::find(std::string_view path, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if (tag_of(held) == tag_of(hash) && folded_equal(files_[entry_of(held) - 1].path, path)) return slot;
  }
}

bool FoldedPaths::insert(std::size_t index) {
  const std::string_view path = files_[index].path;
  const std::uint64_t hash = folded_hash(path);
  const std::size_t slot = find(path, hash);
  if (slots_[slot] != 0) return false;
  slots_[slot] = tag_of(hash) | (index + 1);
  return true;
}

bool FoldedPaths::contains(std::string_view path) const { return slots_[find(path, folded_hash(path))] != 0; }

}  // namespace quorvane::updater
