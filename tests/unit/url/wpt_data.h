#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace quorvane::url {

// Reads tests/data/wpt-url/<name>. These files are written for JavaScript, whose strings may hold lone
// surrogates; a browser turns each into U+FFFD before its URL parser sees it (USVString), and so does
// this reader, since UTF-8 text cannot hold them. Returns a null value when the file cannot be read.
rapidjson::Document read_wpt_file(std::string_view name);

// The string member `key` of a case, with its embedded NULs; nullopt when absent or null.
std::optional<std::string> string_member(const rapidjson::Value& object, const char* key);

}  // namespace quorvane::url
