#include "updater/path_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "updater/ascii_case.h"

namespace quorvane::updater {
namespace {

constexpr std::size_t max_client_path_bytes = 512;
constexpr std::size_t max_realm_address_bytes = 253;

// Bytes no path may hold: those Windows refuses in a name (the control bytes and "*:<>?|), the backslash that
// would separate names there, and every byte outside ASCII. A table, because every byte of every path of a
// 100,000-entry manifest is looked up.
constexpr auto refused_path_bytes = [] {
  std::array<bool, 256> refused{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) refused[byte] = true;
  for (std::size_t byte = 0x80; byte < 0x100; ++byte) refused[byte] = true;
  for (const char byte : std::string_view("\"*:<>?|\\")) refused[static_cast<unsigned char>(byte)] = true;
  return refused;
}();

// Windows opens a device instead of the file when the part before the first dot, in any case, is one of con,
// prn, aux, nul, com1 to com9 or lpt1 to lpt9, whatever the extension.
bool is_reserved_device_name(std::string_view part) {
  std::size_t stem_size = 0;
  while (stem_size < part.size() && stem_size < 5 && part[stem_size] != '.') ++stem_size;
  // Most parts are told apart by the length of their stem alone (5 stands for 5 or more).
  if (stem_size != 3 && stem_size != 4) return false;
  std::array<char, 4> folded{};
  for (std::size_t at = 0; at < stem_size; ++at) folded[at] = ascii_lowercase(part[at]);
  const std::string_view name(folded.data(), 3);
  if (stem_size == 3) return name == "con" || name == "prn" || name == "aux" || name == "nul";
  return (name == "com" || name == "lpt") && folded[3] >= '1' && folded[3] <= '9';
}

// A part that Windows would silently rename (trailing space or dot) or reinterpret (".", "..", devices) is not
// a name the folder can hold as the manifest writes it. Its bytes are judged by the caller.
bool is_safe_part(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.back() != ' ' && part.back() != '.' &&
         !is_reserved_device_name(part);
}

// One pass over the bytes, judging each part as its end is met.
bool is_safe_client_path(std::string_view path) {
  if (path.empty() || path.size() > max_client_path_bytes || path.front() == '/') {
    return false;
  }
  std::size_t part_start = 0;
  for (std::size_t at = 0; at < path.size(); ++at) {
    const char byte = path[at];
    if (byte == '/') {
      if (!is_safe_part(path.substr(part_start, at - part_start))) return false;
      part_start = at + 1;
    } else if (refused_path_bytes[static_cast<unsigned char>(byte)]) {
      return false;
    }
  }
  return is_safe_part(path.substr(part_start));
}

bool is_host_name_byte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.' ||
         byte == '-';
}

}  // namespace

Status check_client_path(std::string_view path) {
  if (!is_safe_client_path(path)) {
    return std::unexpected(fmt::format("Chemin client non sûr : {}", path));
  }
  return {};
}

Status check_realm_address(std::string_view address) {
  if (address.empty() || address.size() > max_realm_address_bytes || address.front() == '.' || address.back() == '.' ||
      !std::ranges::all_of(address, is_host_name_byte)) {
    return std::unexpected(std::string{"Adresse du realm invalide."});
  }
  return {};
}

}  // namespace quorvane::updater
