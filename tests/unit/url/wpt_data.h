#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::url {

// One test case of a data file: an object entry of its top-level array.
struct WptCase {
  std::size_t index;                           // position in the file's array, comments included
  std::map<std::string, std::string> strings;  // its string members, with their embedded NULs
  std::set<std::string> members;               // the names of all its members, whatever their value
};

// Reads tests/data/wpt-url/<name>: its object entries, the comment strings left out. These files are written
// for JavaScript, whose strings may hold lone surrogates; a browser turns each into U+FFFD before its URL parser
// sees it (USVString), and so does this reader, since UTF-8 text cannot hold them. Empty when the file cannot
// be read.
std::vector<WptCase> read_wpt_file(std::string_view name);

// The string member `key` of a case; nullopt when absent or not a string.
std::optional<std::string> string_member(const WptCase& entry, const std::string& key);

}  // namespace quorvane::url
