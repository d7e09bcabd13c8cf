#pragma once

// Digests, keys and signatures travel as lower-case hexadecimal text only; upper case is refused so that one
// value has exactly one spelling (a digest is also an object name on the content server).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_words.h"

namespace quorvane::updater {

inline bool is_lower_hex_digit(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// True when text is exactly `length` lower-case hexadecimal digits.
// Eight digits at a time: every digest of a 100,000-entry manifest passes through here.
inline bool is_lower_hex(std::string_view text, std::size_t length) noexcept {
  if (text.size() != length) return false;
  std::size_t at = 0;
  namespace words = platform::byte_words;
  for (; at + 8 <= text.size(); at += 8) {
    const std::uint64_t word = words::load(text.data() + at);
    if ((words::within(word, '0', '9') | words::within(word, 'a', 'f')) != words::highs) return false;
  }
  for (; at < text.size(); ++at) {
    if (!is_lower_hex_digit(text[at])) return false;
  }
  return true;
}

// Decodes exactly 2 * out.size() lower-case digits, high digit first; false (out unspecified) otherwise.
inline bool decode_lower_hex(std::string_view text, std::span<std::uint8_t> out) noexcept {
  if (!is_lower_hex(text, out.size() * 2)) return false;
  auto value = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>(value(text[2 * i]) << 4 | value(text[2 * i + 1]));
  }
  return true;
}

inline std::string encode_lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0f]);
  }
  return text;
}

}  // namespace quorvane::updater
