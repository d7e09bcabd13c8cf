#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "json/byte_blocks.h"
#include "json/rapidjson_includes.h"
#include "json/rapidjson_quirks.h"

namespace quorvane::json {

// A text given up to RapidJSON: each string is decoded over its own literal (RapidJSON's in-situ parsing), so a
// large string is never copied on its way through the parser. What was read is overwritten behind the reader,
// so the lines it passed are noted as it goes. Bytes outside string literals are never written, and a literal
// never spans a line.
class InPlaceStream {
 public:
  using Ch = char;
  // The byte after the text must be NUL, as a std::string's is: it alone marks the end.
  explicit InPlaceStream(std::span<char> text);

  Ch Peek() const { return *at_; }
  Ch Take() {
    const Ch byte = *at_;
    if (at_ == end_) return byte;
    if (byte == '\n') {
      ++line_;
      line_starts_[line_ % line_starts_.size()] = Tell() + 1;
    }
    ++at_;
    return byte;
  }
  std::size_t Tell() const { return static_cast<std::size_t>(at_ - begin_); }
  Ch* PutBegin() {
    unpaired_surrogate_ = std::string_view::npos;
    last_put_ = '\0';
    return put_at_ = at_;
  }
  void Put(Ch byte) {
    // Put as soon as its escape (\uDC00: six bytes) was read.
    if (is_decoded_low_surrogate(last_put_, byte) && unpaired_surrogate_ == std::string_view::npos) {
      unpaired_surrogate_ = Tell() - 6;
    }
    last_put_ = byte;
    // Each byte is put after the bytes it came from were taken, so it lands behind the reader; only at the end
    // of the text, where taking no longer advances, would it catch up, in a string that is refused anyway.
    if (put_at_ == at_) return;
    *put_at_++ = byte;
  }
  void Flush() {}
  std::size_t PutEnd(Ch* begin) { return static_cast<std::size_t>(put_at_ - begin); }

  // Takes the plain bytes and one-letter escapes ahead of the reader inside a string, putting what they stand
  // for, and stops before anything else (a \u escape, the closing quote, a byte of 0x80 and above, a byte the
  // parser refuses), which the parser then takes as usual. Every byte put here is ASCII, so none completes a
  // decoded surrogate, and none taken is a line end.
  void take_plain_run() {
    char* from = at_;
    char* to = put_at_;
    for (;;) {
      move_plain_run(from, to);
      const char decoded = from[0] == '\\' && from + 1 < end_ ? one_letter_escape(from[1]) : '\0';
      if (decoded == '\0') break;
      *to++ = decoded;
      from += 2;
    }
    if (to != put_at_) last_put_ = to[-1];
    at_ = from;
    put_at_ = to;
  }

  bool ascii() const { return ascii_; }

  // Only what lies ahead of the reader is still as it was.
  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  // offset: ahead of the reader, or behind it by no more than the few bytes of one UTF-8 sequence (the furthest
  // back the parser reports), which may hold line ends.
  std::string position(std::size_t offset) const;
  // Noted while the string was put, so that no decoded string is searched again.
  bool holds_unpaired_surrogate(std::string_view) const { return unpaired_surrogate_ != std::string_view::npos; }
  std::size_t unpaired_surrogate_offset(std::size_t) const { return unpaired_surrogate_; }

 private:
  // What a backslash followed by letter stands for in a JSON string, or NUL when that is not a one-letter escape.
  static char one_letter_escape(char letter) {
    switch (letter) {
      case '"': return '"';
      case '\\': return '\\';
      case '/': return '/';
      case 'b': return '\b';
      case 'f': return '\f';
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      default: return '\0';
    }
  }

  // Moves the plain bytes at `from` to `to`, which is `from` itself or lies before it, up to the first byte that
  // is not plain, and leaves both after them. A block at a time, because most runs of a large escaped payload
  // then end in the block where they begin, where the branch that leaves the scan is predicted well.
  void move_plain_run(char*& from, char*& to) const {
    constexpr std::size_t block = byte_blocks::block_size;
    for (; from + block <= end_; from += block, to += block) {
      const std::size_t length = byte_blocks::plain_prefix(from);
      if (static_cast<std::size_t>(from - to) >= block) {
        // The whole block lands in the part of the literal already read: its bytes past the run are put over by
        // what comes next, or left behind with the rest of the literal.
        std::memcpy(to, from, block);
      } else if (to != from) {
        std::memmove(to, from, length);
      }
      if (length < block) {
        from += length;
        to += length;
        return;
      }
    }
    for (; from < end_ && byte_blocks::is_plain(*from); ++from, ++to) *to = *from;
  }

  std::size_t start_of(std::size_t line) const { return line_starts_[line % line_starts_.size()]; }

  char* begin_;
  char* at_;
  char* end_;
  char* put_at_ = nullptr;
  std::size_t line_ = 1;
  // Where the reader's line and the three before it began, each at its line number modulo 4.
  std::array<std::size_t, 4> line_starts_{};
  std::size_t unpaired_surrogate_ = std::string_view::npos;
  char last_put_ = '\0';
  bool ascii_;
};

}  // namespace quorvane::json

// RapidJSON decodes a string a byte at a time, unless its reader has a way to move a whole run of plain bytes for
// the stream at hand; it has one only for its own streams. This gives it one for ours: the payload of a signed
// document is a single string of several megabytes.
template <>
template <>
inline void rapidjson::Reader::ScanCopyUnescapedString(quorvane::json::InPlaceStream& in,
                                                       quorvane::json::InPlaceStream&) {
  in.take_plain_run();
}
