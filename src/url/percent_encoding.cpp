/*
 * Percent-encodes code points and UTF-8 bytes against the URL Standard's nested encode sets, and
 * decodes "%XX" escapes. in_encode_set decides membership from the rule shared by every set (C0
 * controls and anything above 0x7E) plus a list of printable characters for each set. Both
 * encoding overloads reduce to the byte-wise append_encoded_byte.
 */
#include "url/percent_encoding.h"

#include "url/code_points.h"

namespace quorvane::url {
namespace {

// The ASCII printable characters each set adds to the C0 control percent-encode set.
std::string_view printable_members(EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control: return "";
    case EncodeSet::fragment: return " \"<>`";
    case EncodeSet::query: return " \"#<>";
    case EncodeSet::special_query: return " \"#<>'";
    case EncodeSet::path: return " \"#<>?`{}";
    case EncodeSet::userinfo: return " \"#<>?`{}/:;=@[\\]^|";
    case EncodeSet::component: return " \"#<>?`{}/:;=@[\\]^|$%&+,";
  }
  return "";
}

void append_encoded_byte(std::string& out, unsigned char byte, EncodeSet set) {
  if (!in_encode_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  // Hex digits are upper case: byte 0xC3 gives digits[12] 'C' and digits[3] '3', so "é" (UTF-8 C3
  // A9) becomes "%C3%A9".
  constexpr char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  // This test comes first so that the char cast below only sees 0x20 to 0x7E.
  if (is_c0_control(c) || c > 0x7E) return true;
  return printable_members(set).find(static_cast<char>(c)) != std::string_view::npos;
}

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  std::string utf8;
  append_utf8(utf8, c);
  append_percent_encoded(out, utf8, set);
}

void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set) {
  for (const char byte : utf8) append_encoded_byte(out, static_cast<unsigned char>(byte), set);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // The index test needs both digits to be present: "%41" gives 4 * 16 + 1, which is 'A', while
    // "%4" at the end or "%zz" is copied unchanged.
    if (input[i] == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      out += static_cast<char>(hex_digit_value(input[i + 1]) * 16 + hex_digit_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

}  // namespace quorvane::url
