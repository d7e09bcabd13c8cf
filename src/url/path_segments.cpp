/*
 * Classifies single path segments for the URL parser: dot segments in their literal and
 * percent-encoded spellings, and Windows drive letters. shorten_path drops the last segment of a
 * list path but keeps a file URL's lone drive letter.
 */
#include "url/path_segments.h"

#include <algorithm>

#include "url/code_points.h"

namespace quorvane::url {
namespace {

// Only text is lowered, so lower_case must already be lower case; std::ranges::equal also fails
// when the lengths differ, so "%2e" never matches "%2e.".
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_case) {
  return std::ranges::equal(text, lower_case, [](char a, char b) { return to_ascii_lower(a) == b; });
}

}  // namespace

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  for (const std::string_view form : {"..", ".%2e", "%2e.", "%2e%2e"}) {
    if (equals_ignoring_ascii_case(segment, form)) return true;
  }
  return false;
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::u32string_view text) {
  if (text.size() < 2 || !is_ascii_alpha(text[0]) || (text[1] != ':' && text[1] != '|')) return false;
  if (text.size() == 2) return true;
  const char32_t next = text[2];
  return next == '/' || next == '\\' || next == '?' || next == '#';
}

void shorten_path(Url& url) {
  auto* segments = std::get_if<PathSegments>(&url.path);
  if (segments == nullptr || segments->empty()) return;
  if (url.scheme == "file" && segments->size() == 1 && is_normalized_windows_drive_letter(segments->front())) {
    return;
  }
  segments->pop_back();
}

}  // namespace quorvane::url
