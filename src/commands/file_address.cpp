#include "commands/file_address.h"

#include <variant>

#include "platform/utf8.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace quorvane::commands {
namespace {

constexpr std::string_view not_local = "Le dossier choisi n’est pas un chemin local.";

Failure not_a_local_path() { return Failure(not_local); }

bool is_valid_utf8(std::string_view text) {
  std::string storage;
  return platform::valid_utf8(text, storage).data() == text.data();
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A host that names this machine: none at all, or "localhost" (the URL parser already empties it for file
// addresses, other schemes keep it).
bool names_this_machine(const url::Url& address) {
  return !address.host || address.host->empty() || *address.host == "localhost";
}

// The address's path segments, or nothing for an address without a segment path ("mailto:x").
const url::PathSegments* segments_of(const url::Url& address) {
  return std::get_if<url::PathSegments>(&address.path);
}

// "C:" or "C%3A" / "C%3a" as the drive "C:".
Result<std::string> drive_of(std::string_view segment) {
  if (segment.size() == 2 && is_ascii_letter(segment[0]) && segment[1] == ':') return std::string(segment);
  if (segment.size() == 4 && is_ascii_letter(segment[0]) && segment.substr(1, 2) == "%3" &&
      (segment[3] == 'a' || segment[3] == 'A')) {
    return std::string{segment[0], ':'};
  }
  return std::unexpected(not_a_local_path());
}

// Appends each segment, percent-decoded, after the separator; the decoded bytes must be UTF-8.
Status append_segments(std::string& path, auto first, auto last, char separator) {
  for (; first != last; ++first) {
    const std::string decoded = url::percent_decode(*first);
    if (!is_valid_utf8(decoded)) return std::unexpected(not_a_local_path());
    path += separator;
    path += decoded;
  }
  return {};
}

}  // namespace

std::string local_path_text(std::string_view path_bytes) {
  std::string storage;
  return std::string(platform::valid_utf8(path_bytes, storage));
}

Result<std::string> windows_path_from_file_address(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::unexpected(not_a_local_path());
  const url::PathSegments* segments = segments_of(*parsed);
  if (segments == nullptr || segments->empty()) return std::unexpected(not_a_local_path());

  std::string path;
  auto rest = segments->begin();
  if (names_this_machine(*parsed)) {
    auto drive = drive_of(*rest++);
    if (!drive) return drive;
    path = std::move(*drive);
  } else if (parsed->scheme == "file") {
    path = "\\\\" + *parsed->host;
  } else {
    return std::unexpected(not_a_local_path());
  }
  if (auto appended = append_segments(path, rest, segments->end(), '\\'); !appended) {
    return forward_failure(appended);
  }
  return path;
}

Result<std::string> posix_path_from_file_address(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed || !names_this_machine(*parsed)) return std::unexpected(not_a_local_path());
  const url::PathSegments* segments = segments_of(*parsed);
  if (segments == nullptr || segments->empty()) return std::unexpected(not_a_local_path());

  std::string path;
  if (auto appended = append_segments(path, segments->begin(), segments->end(), '/'); !appended) {
    return forward_failure(appended);
  }
  return path;
}

}  // namespace quorvane::commands
