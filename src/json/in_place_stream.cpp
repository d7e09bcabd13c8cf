#include "json/in_place_stream.h"

#include <algorithm>

#include "json/messages.h"

namespace quorvane::json {
namespace {

// Tells whether the text is ASCII (see TextStream::ascii) and shows its NUL bytes to the parser as control bytes,
// so that the NUL after the text alone marks the end. Both scans go over one piece at a time, small enough to stay
// in the processor's first cache from one to the other: the text is then read from memory once.
bool is_ascii_with_nul_bytes_shown(std::span<char> text) {
  constexpr std::size_t piece = 16 * 1024;
  bool ascii = true;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    const std::span<char> part = text.subspan(at, std::min(piece, text.size() - at));
    ascii = ascii && byte_blocks::is_ascii({part.data(), part.size()});
    byte_blocks::replace_nul_bytes(part, nul_shown_as);
  }
  return ascii;
}

}  // namespace

InPlaceStream::InPlaceStream(std::span<char> text)
    : begin_(text.data()), at_(begin_), end_(begin_ + text.size()), ascii_(is_ascii_with_nul_bytes_shown(text)) {}

std::string InPlaceStream::position(std::size_t offset) const {
  std::size_t line = line_;
  while (line > 1 && line_ - line + 1 < line_starts_.size() && offset < start_of(line)) --line;
  std::size_t line_start = start_of(line);
  for (std::size_t at = Tell(); at < offset && begin_ + at < end_; ++at) {
    if (begin_[at] == '\n') {
      ++line;
      line_start = at + 1;
    }
  }
  return at_line_column(line, offset - line_start + 1);
}

}  // namespace quorvane::json
