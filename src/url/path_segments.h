#pragma once

#include <string>
#include <string_view>

#include "url/url.h"

namespace quorvane::url {

// "." and its percent-encoded forms ("%2e", "%2E").
bool is_single_dot_segment(std::string_view segment);
// "..", ".%2e", "%2e.", "%2e%2e" in any case.
bool is_double_dot_segment(std::string_view segment);

// "C:" or "C|": file URLs keep a Windows drive letter as their first path segment on every platform.
bool is_windows_drive_letter(std::string_view text);
bool is_normalized_windows_drive_letter(std::string_view text);  // "C:" only
// A drive letter followed by the end or by one of "/\?#".
bool starts_with_windows_drive_letter(std::u32string_view text);

// Removes the last path segment, except the drive letter of a file URL such as "file:///C:".
void shorten_path(Url& url);

}  // namespace quorvane::url
