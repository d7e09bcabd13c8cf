/*
 * Converts between UTF-8 bytes and code points. decode_utf8 reads one byte at a time. bytes_needed
 * and bytes_seen count the continuation bytes of the current sequence, code_point collects six
 * bits from each, and the two boundaries narrow the allowed range for the next continuation byte
 * only. append_utf8 writes one code point as one to four bytes, and encode_utf8 applies it to a
 * whole string.
 */
#include "url/code_points.h"

namespace quorvane::url {

std::u32string decode_utf8(std::string_view bytes) {
  constexpr char32_t replacement = 0xFFFD;
  std::u32string out;
  // Each byte yields at most one code point, so the byte count is an upper bound on the output
  // size.
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower_boundary = 0x80;
  unsigned char upper_boundary = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        out += byte;
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // The boundaries refuse overlong forms and surrogates.
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0x0F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        // ... and overlong forms and code points past U+10FFFF.
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x07;
      } else {
        // Stray continuation bytes 0x80 to 0xBF, the overlong leads 0xC0 and 0xC1, and leads above
        // 0xF4 each give one U+FFFD.
        out += replacement;
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The sequence is cut short: the byte that broke it starts afresh.
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      out += replacement;
      // Undoing the loop's increment makes the next iteration see the same byte with bytes_needed
      // back at zero, so E2 41 gives U+FFFD and then 'A'.
      --i;
      continue;
    }
    // The narrowed range applies only to the first continuation byte after the lead byte.
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      out += code_point;
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  // Input that ends in the middle of a sequence adds one U+FFFD for the whole unfinished sequence.
  if (bytes_needed != 0) out += replacement;
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    // Every value from 0x10000 up takes the four-byte form, e.g. U+1F600 gives F0 9F 98 80.
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string encode_utf8(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t c : code_points) append_utf8(out, c);
  return out;
}

}  // namespace quorvane::url
