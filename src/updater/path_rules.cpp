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

// Windows opens the device instead of the file for these stems, whatever the extension.
constexpr std::array<std::string_view, 22> reserved_device_names{
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9",
};

// Bytes that Windows refuses in a name: the control bytes and these. A table, because every byte of every path
// of a 100,000-entry manifest is looked up.
constexpr auto forbidden_name_bytes = [] {
  std::array<bool, 256> forbidden{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) forbidden[byte] = true;
  for (const char byte : std::string_view("\"*:<>?|")) forbidden[static_cast<unsigned char>(byte)] = true;
  return forbidden;
}();

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

bool is_reserved_device_name(std::string_view part) {
  const std::string_view stem = part.substr(0, part.find('.'));
  // Every device name has 3 or 4 letters: most parts are told apart by their length alone.
  if (stem.size() != 3 && stem.size() != 4) return false;
  return std::ranges::find(reserved_device_names, ascii_lowercase(stem)) != reserved_device_names.end();
}

// A part that Windows would silently rename (trailing space or dot), reinterpret (".", "..", devices) or
// refuse is not a name the folder can hold as the manifest writes it.
bool is_safe_part(std::string_view part) {
  if (part.empty() || part == "." || part == "..") {
    return false;
  }
  if (is_reserved_device_name(part)) {
    return false;
  }
  if (part.back() == ' ' || part.back() == '.') {
    return false;
  }
  return std::ranges::none_of(part, [](char byte) { return forbidden_name_bytes[static_cast<unsigned char>(byte)]; });
}

bool is_safe_client_path(std::string_view path) {
  if (path.empty() || path.size() > max_client_path_bytes) {
    return false;
  }
  if (!std::ranges::all_of(path, is_ascii)) {
    return false;
  }
  if (path.front() == '/' || path.find('\\') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    if (!is_safe_part(path.substr(start, slash - start))) {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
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
