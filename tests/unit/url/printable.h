#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quorvane::url {

// Test inputs hold NULs, controls and bytes that are not UTF-8; test listings show them as \xNN.
inline std::string printable(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    }
  }
  return out + "\"";
}

}  // namespace quorvane::url
