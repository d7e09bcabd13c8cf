#pragma once

#include <string>
#include <string_view>

namespace quorvane::updater {

// The only case folding applied to client paths: 'A' to 'Z' gain 0x20, every other byte stays. Windows
// compares names case-insensitively, but no locale may change how a manifest path is read.
inline char ascii_lowercase(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + ('a' - 'A')) : byte;
}

inline std::string ascii_lowercase(std::string_view text) {
  std::string lowered{text};
  for (char& byte : lowered) byte = ascii_lowercase(byte);
  return lowered;
}

}  // namespace quorvane::updater
