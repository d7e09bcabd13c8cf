#pragma once

// Tests on the eight bytes of a 64-bit word at once, for scanning text a word at a time. Words are loaded
// little-endian, so the lowest set bit of a mask belongs to the first byte in the text.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorvane::platform::byte_words {

static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t ones = 0x0101'0101'0101'0101ull;
inline constexpr std::uint64_t highs = ones * 0x80;

inline std::uint64_t load(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Marks, with 0x80, the first byte of word below bound (1 to 0x80) exactly; later bytes may be marked by a borrow.
constexpr std::uint64_t below(std::uint64_t word, std::uint8_t bound) { return (word - ones * bound) & ~word & highs; }

// Marks, with 0x80, exactly each byte from lo to hi (both below 0x80). Bytes of 0x80 and above are left unmarked:
// their top bit is set aside first, so that no sum carries into the next byte.
constexpr std::uint64_t within(std::uint64_t word, std::uint8_t lo, std::uint8_t hi) {
  const std::uint64_t low_bits = word & ~highs;
  return (low_bits + ones * (0x80 - lo)) & ~(low_bits + ones * (0x7F - hi)) & ~word & highs;
}

// The index in the text of the first marked byte of a mask that is not 0.
constexpr std::size_t first_marked(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }

}  // namespace quorvane::platform::byte_words
