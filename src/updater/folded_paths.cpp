/*
 * Keeps a case-folded set of manifest paths as one open-addressing table of 64-bit slots with
 * linear probing. insert must be called for index 0, 1, 2 and so on, because hash_ahead_of hashes
 * up to sixteen entries ahead into a ring and hands back the hash it already took. contains hashes
 * its argument directly and can be called at any time.
 */
#include "updater/folded_paths.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/byte_words.h"
#include "updater/ascii_case.h"

namespace quorvane::updater {
namespace {

namespace words = platform::byte_words;

// The path's bytes after ASCII lower-casing (0x20 added to 'A' to 'Z'), mixed eight at a time; the upper half,
// kept as a tag, and the lower half, which picks the slot, both depend on every byte.
std::uint64_t folded_hash(std::string_view path) {
  constexpr std::uint64_t multiplier = 0x9E37'79B9'7F4A'7C15ull;
  const auto mix = [](std::uint64_t hash, std::uint64_t word) {
    // within marks each byte from 'A' to 'Z' with its high bit 0x80. Shifted right by two, that
    // becomes 0x20 in the same byte, and the OR lower-cases exactly those bytes.
    hash = (hash ^ (word | (words::within(word, 'A', 'Z') >> 2))) * multiplier;
    return hash ^ (hash >> 29);
  };
  // Seeding with the length keeps the zero padding of the last word from joining paths that differ
  // only by trailing NUL bytes.
  std::uint64_t hash = path.size() * multiplier;
  std::size_t at = 0;
  for (; at + 8 <= path.size(); at += 8) hash = mix(hash, words::load(path.data() + at));
  if (at < path.size()) {
    std::uint64_t last = 0;
    std::memcpy(&last, path.data() + at, path.size() - at);
    hash = mix(hash, last);
  }
  hash = (hash ^ (hash >> 32)) * multiplier;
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
  // Probing always reaches an empty slot because the table is never more than half full: 3 entries
  // get bit_ceil(8) = 8 slots, and 5 get bit_ceil(12) = 16.
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t held = slots_[slot];
    if (held == 0) return slot;
    if (tag_of(held) == tag_of(hash) && folded_equal(files_[entry_of(held) - 1].path, path)) return slot;
  }
}

std::uint64_t FoldedPaths::hash_ahead_of(std::size_t index) {
  const std::size_t mask = slots_.size() - 1;
  // The ring holds the hashes of entries index to hashed_ - 1. insert(0) hashes entries 0 to 15;
  // insert(1) hashes entry 16 into ring place 0, whose hash was already used.
  for (const std::size_t last = std::min(files_.size(), index + lookahead); hashed_ < last; ++hashed_) {
    const std::uint64_t hash = folded_hash(files_[hashed_].path);
    hashes_ahead_[hashed_ % lookahead] = hash;
    __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & mask]);
  }
  return hashes_ahead_[index % lookahead];
}

bool FoldedPaths::insert(std::size_t index) {
  const std::string_view path = files_[index].path;
  const std::uint64_t hash = hash_ahead_of(index);
  const std::size_t slot = find(path, hash);
  if (slots_[slot] != 0) return false;
  // Storing index + 1 keeps a filled slot nonzero even when the tag is zero, since 0 marks an
  // empty slot.
  slots_[slot] = tag_of(hash) | (index + 1);
  return true;
}

bool FoldedPaths::contains(std::string_view path) const { return slots_[find(path, folded_hash(path))] != 0; }

}  // namespace quorvane::updater
