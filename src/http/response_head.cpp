/*
 * Reads a final response's head: a field is found by comparing its name without ASCII case and
 * trimming the blanks around its value, and Content-Length becomes a number only when it is
 * visible ASCII and a plain unsigned decimal that fits 64 bits.
 */
#include "http/response_head.h"

#include <algorithm>
#include <limits>

namespace quorvane::http {
namespace {

bool same_ascii_case_insensitive(std::string_view a, std::string_view b) {
  // Only A to Z are folded, so bytes of 0x80 and above must match exactly.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

ResponseHead::ResponseHead(int status, std::vector<std::string> field_lines)
    : status_(status), field_lines_(std::move(field_lines)) {}

std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
  for (std::string_view line : field_lines_) {
    const auto colon = line.find(':');
    // A line without a colon never matches, and the first matching line wins over any later
    // duplicate.
    if (colon != std::string_view::npos && same_ascii_case_insensitive(line.substr(0, colon), name)) {
      return trim_blanks(line.substr(colon + 1));
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> ResponseHead::content_length() const {
  const auto value = header("Content-Length");
  if (!value || !is_visible_ascii(*value)) return std::nullopt;
  return parse_unsigned_decimal(*value);
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  // A lone "+" is left empty and refused on the next line.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The test is value * 10 + digit <= max without overflowing: with max ending in 615, value
    // 1844674407370955161 accepts digit 5 and refuses 6.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_visible_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace quorvane::http
