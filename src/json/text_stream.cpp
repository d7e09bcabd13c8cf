/*
 * Turns byte offsets in the raw text into 1-based line and column texts. It also finds the first
 * unpaired low surrogate escape in a string literal by scanning its escapes again.
 */
#include "json/text_stream.h"

#include <algorithm>

#include "json/messages.h"

namespace quorvane::json {
namespace {

unsigned utf16_unit(std::string_view hex_digits) {
  unsigned unit = 0;
  for (const char digit : hex_digits) {
    // Letters are lowercased by OR-ing 0x20 before their value is taken, so "DC0A" and "dc0a" both
    // give 0xDC0A.
    unit = unit * 16 + (digit <= '9' ? unsigned(digit - '0') : unsigned((digit | 0x20) - 'a' + 10));
  }
  return unit;
}

}  // namespace

std::string TextStream::position(std::size_t offset) const {
  const std::string_view before = text_.substr(0, std::min(offset, text_.size()));
  const auto line = static_cast<std::size_t>(1 + std::ranges::count(before, '\n'));
  const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 == 0 on the first line
  return at_line_column(line, offset - line_start + 1);
}

std::size_t TextStream::unpaired_surrogate_offset(std::size_t from) const {
  std::size_t at = text_.find('"', from) + 1;
  while (text_[at] != '"') {
    if (text_[at] != '\\') {
      ++at;
    } else if (text_[at + 1] != 'u') {
      at += 2;
    } else if (const unsigned unit = utf16_unit(text_.substr(at + 2, 4)); unit >= 0xDC00 && unit <= 0xDFFF) {
      return at;
    } else {
      // A high surrogate escape is skipped together with the escape after it, six bytes each, so
      // its low half is never taken for an unpaired one.
      at += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;  // a pair takes both escapes
    }
  }
  return at;
}

}  // namespace quorvane::json
