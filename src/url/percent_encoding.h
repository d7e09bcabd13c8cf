#pragma once

#include <string>
#include <string_view>

namespace quorvane::url {

// The percent-encode sets of the URL Standard. Every set holds the C0 controls and all code points
// above U+007E, so encoding UTF-8 text byte by byte gives the same result as encoding it code point by
// code point.
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
};

bool in_encode_set(char32_t c, EncodeSet set);

// UTF-8 percent-encodes one code point, or valid UTF-8 text, and appends it to out.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);
void append_percent_encoded(std::string& out, std::string_view utf8, EncodeSet set);

// Turns each '%' followed by two hex digits into its byte; every other byte is kept.
std::string percent_decode(std::string_view input);

}  // namespace quorvane::url
