#pragma once

#include <string>
#include <string_view>

namespace quorvane::url {

// Code point classes of the Infra Standard, for single code points or bytes of UTF-8 text (a byte of a
// multi-byte sequence is never ASCII, so it falls in no ASCII class).

constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char32_t c) { return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c); }
constexpr bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_c0_control(char32_t c) { return c <= 0x1F; }
constexpr bool is_c0_control_or_space(char32_t c) { return c <= 0x20; }
constexpr bool is_ascii_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }

constexpr char to_ascii_lower(char32_t c) {
  return static_cast<char>(is_ascii_upper_alpha(c) ? c + ('a' - 'A') : c);
}

// Value of an ASCII hex digit; the caller has checked is_ascii_hex_digit.
constexpr unsigned hex_digit_value(char32_t c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The Encoding Standard's "UTF-8 decode without BOM": each maximal ill-formed subsequence becomes one
// U+FFFD, exactly as a browser turns bytes into the string the URL parser sees.
std::u32string decode_utf8(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);
std::string encode_utf8(std::u32string_view code_points);

}  // namespace quorvane::url
