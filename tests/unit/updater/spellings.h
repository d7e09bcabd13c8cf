#pragma once

// What the game sees of a name in a folder: each entry whose name equals it ignoring ASCII letter case. The
// engine must read such an entry as the name it looks for, and never leave a second spelling beside it.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::testing {

inline bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The names, sorted, of the entries of folder that spell name in any letter case.
inline std::vector<std::string> spellings_of(const std::string& folder, std::string_view name) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string entry_name = entry.path().filename().string();
    if (same_ignoring_ascii_case(entry_name, name)) found.push_back(entry_name);
  }
  std::ranges::sort(found);
  return found;
}

// The path of the entry the game opens for relative ('/' between parts) below folder: each part in its exact
// spelling when that stands there, else in the one spelling there is of it; nullopt when a part stands nowhere
// or only in several other spellings, which the game cannot tell apart.
inline std::optional<std::string> found_as_the_game(const std::string& folder, std::string_view relative) {
  std::string path = folder;
  for (const auto part : std::views::split(relative, '/')) {
    const std::string_view name(part.begin(), part.end());
    const auto spellings = spellings_of(path, name);
    if (std::ranges::find(spellings, name) != spellings.end()) {
      path += "/" + std::string(name);
    } else if (spellings.size() == 1) {
      path += "/" + spellings.front();
    } else {
      return std::nullopt;
    }
  }
  return path;
}

}  // namespace quorvane::testing
