#pragma once

// The JSON reader's scans, sixteen bytes at a time. Each scan comes twice: with SSE2, which every x86-64 processor
// has, and without, eight bytes at a time on 64-bit words; the first the processor can run is the one used, and
// the tests hold both to the same answers.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_words.h"

namespace quorvane::json::byte_blocks {

inline constexpr std::size_t block_size = 16;

// A byte that a string literal holds as it stands and that needs no check: printable ASCII but the quote and the
// backslash. A plain run ends at a quote, a backslash, a control byte (the NUL ending every std::string among them)
// or a byte of 0x80 and above, whose encoding the parser checks.
constexpr bool is_plain(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x20 && value < 0x80 && byte != '"' && byte != '\\';
}

namespace scalar {

namespace words = platform::byte_words;

// Whether no byte of text is 0x80 or above.
inline bool is_ascii(std::string_view text) {
  std::uint64_t high_bits = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) high_bits |= words::load(text.data() + at);
  for (; at < text.size(); ++at) high_bits |= static_cast<unsigned char>(text[at]);
  return (high_bits & words::highs) == 0;
}

inline void replace_nul_bytes(std::span<char> text, char replacement) {
  char* at = text.data();
  char* const end = at + text.size();
  for (; at + 8 <= end; at += 8) {
    if (words::below(words::load(at), 1) != 0) std::replace(at, at + 8, '\0', replacement);
  }
  std::replace(at, end, '\0', replacement);
}

// How many of the block_size bytes at `at` are plain before the first that is not (block_size when all are).
inline std::size_t plain_prefix(const char* at) {
  for (std::size_t half = 0; half < block_size; half += 8) {
    const std::uint64_t word = words::load(at + half);
    // Each term marks exactly the first byte that meets its condition, so their union marks exactly the first
    // byte that meets any.
    const std::uint64_t run_ends = words::below(word, 0x20) | words::below(word ^ (words::ones * '"'), 1) |
                                   words::below(word ^ (words::ones * '\\'), 1) | (word & words::highs);
    if (run_ends != 0) return half + words::first_marked(run_ends);
  }
  return block_size;
}

}  // namespace scalar

#if defined(__SSE2__)
// Each answers as its namesake above.
namespace sse2 {

inline __m128i load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Four blocks a step: over a large manifest this scan is one of the reader's largest.
inline bool is_ascii(std::string_view text) {
  __m128i high_bits = _mm_setzero_si128();
  std::size_t at = 0;
  for (; at + 4 * block_size <= text.size(); at += 4 * block_size) {
    const char* step = text.data() + at;
    high_bits = _mm_or_si128(high_bits, _mm_or_si128(_mm_or_si128(load(step), load(step + 16)),
                                                     _mm_or_si128(load(step + 32), load(step + 48))));
  }
  return _mm_movemask_epi8(high_bits) == 0 && scalar::is_ascii(text.substr(at));
}

inline void replace_nul_bytes(std::span<char> text, char replacement) {
  const __m128i zero = _mm_setzero_si128();
  std::size_t at = 0;
  for (; at + 4 * block_size <= text.size(); at += 4 * block_size) {
    char* step = text.data() + at;
    const __m128i nul =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(load(step), zero), _mm_cmpeq_epi8(load(step + 16), zero)),
                     _mm_or_si128(_mm_cmpeq_epi8(load(step + 32), zero), _mm_cmpeq_epi8(load(step + 48), zero)));
    if (_mm_movemask_epi8(nul) != 0) std::replace(step, step + 4 * block_size, '\0', replacement);
  }
  scalar::replace_nul_bytes(text.subspan(at), replacement);
}

inline std::size_t plain_prefix(const char* at) {
  const __m128i bytes = load(at);
  // Compared as signed, the bytes of 0x80 and above fall below the space with the control bytes.
  const __m128i control_or_high = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  const auto run_ends =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control_or_high, _mm_or_si128(quote, backslash))));
  return static_cast<std::size_t>(std::countr_zero(run_ends | (1u << block_size)));
}

}  // namespace sse2

using sse2::is_ascii;
using sse2::plain_prefix;
using sse2::replace_nul_bytes;
#else
using scalar::is_ascii;
using scalar::plain_prefix;
using scalar::replace_nul_bytes;
#endif

}  // namespace quorvane::json::byte_blocks
