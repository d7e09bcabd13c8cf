/*
 * Returns text unchanged when it is well-formed UTF-8, and a repaired copy otherwise. valid_utf8
 * scans with sequence_length up to the first ill-formed position, then rebuilds the rest into
 * storage, keeping each well-formed sequence and replacing each maximal ill-formed subpart once.
 * The returned view points into either the input or storage, so it lasts only as long as that
 * buffer.
 */
#include "platform/utf8.h"

#include <cstddef>

namespace quorvane::platform {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// Length of the well-formed sequence (Unicode table 3-7) that starts at `at`, or 0 with `ill_formed` set to
// the length of its maximal ill-formed subpart.
std::size_t sequence_length(std::string_view text, std::size_t at, std::size_t& ill_formed) {
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned second_low = 0x80;
  unsigned second_high = 0xBF;
  // C0 and C1 are left out because they could only encode ASCII values in two bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    ill_formed = 1;
    return 0;
  }
  for (std::size_t taken = 1; taken < length; ++taken) {
    const unsigned low = taken == 1 ? second_low : 0x80;
    const unsigned high = taken == 1 ? second_high : 0xBF;
    // Running out of text counts as ill-formed, and ill_formed is the number of bytes taken so
    // far. So "E0 A0" at the end becomes one replacement, while "E0 80" stops at 1 and the 80 then
    // fails on its own as a lead byte.
    if (at + taken >= text.size() || byte(at + taken) < low || byte(at + taken) > high) {
      ill_formed = taken;
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string_view valid_utf8(std::string_view text, std::string& storage) {
  std::size_t at = 0;
  std::size_t ill_formed = 0;
  while (at < text.size()) {
    const std::size_t length = sequence_length(text, at, ill_formed);
    if (length == 0) break;
    at += length;
  }
  if (at == text.size()) return text;

  storage.assign(text.substr(0, at));
  while (at < text.size()) {
    if (const std::size_t length = sequence_length(text, at, ill_formed); length != 0) {
      storage.append(text.substr(at, length));
      at += length;
    } else {
      storage.append(replacement_character);
      // ill_formed is at least 1 here, so the loop always advances.
      at += ill_formed;
    }
  }
  return storage;
}

}  // namespace quorvane::platform
