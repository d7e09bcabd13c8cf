#pragma once

// Two things RapidJSON 1.1 reads differently from JSON, which both of the reader's streams mend.

#include <cstddef>
#include <string_view>

namespace quorvane::json {

// RapidJSON takes a NUL byte for the end of the text. Shown to the parser as another control byte, a NUL inside
// the text is refused where it stands instead of reporting a text that ended early.
inline constexpr char nul_shown_as = '\x01';

// RapidJSON refuses an unpaired high surrogate escape (\ud800) but decodes an unpaired low one (\udc00) into bytes
// that are not UTF-8: 0xED followed by 0xA0..0xBF. Raw surrogate bytes never get that far: the encoding check
// refuses them.
constexpr bool is_decoded_low_surrogate(char lead, char next) {
  return lead == '\xED' && (static_cast<unsigned char>(next) & 0xE0) == 0xA0;
}

constexpr bool holds_decoded_surrogate(std::string_view decoded) {
  for (std::size_t at = decoded.find('\xED'); at != std::string_view::npos; at = decoded.find('\xED', at + 1)) {
    if (at + 1 < decoded.size() && is_decoded_low_surrogate(decoded[at], decoded[at + 1])) return true;
  }
  return false;
}

}  // namespace quorvane::json
