/*
 * Parses, orders and prints semantic versions. parse_semantic_version cuts off the build part at
 * the first '+', then the pre-release part at the first '-' of what remains, checks their
 * identifiers and reads exactly three numbers. The comparison works on those fields, with
 * compare_identifier_lists and compare_numeric ordering the dot-separated parts. to_string writes
 * the fields back in the same layout.
 */
#include "selfupdate/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <tuple>
#include <vector>

namespace quorvane::selfupdate {
namespace {

Failure invalid(std::string_view reason) { return "invalid semantic version: " + std::string(reason); }

// An empty text is not digits, so an empty identifier or number never counts as numeric.
bool is_digits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Returns at least one part and keeps empty ones: "" gives one empty part, and "1..2" gives "1",
// "", "2".
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    // When end is npos, end - start reaches past the text and substr stops at its end.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Digits only, no leading zero except in 0 itself, and within 64 bits; "18446744073709551616"
// fails because from_chars reports it out of range.
Result<std::uint64_t> read_number(std::string_view digits) {
  if (!is_digits(digits)) return std::unexpected(invalid("expected major.minor.patch"));
  if (digits.size() > 1 && digits.front() == '0') return std::unexpected(invalid("a number starts with 0"));
  std::uint64_t value = 0;
  if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{}) {
    return std::unexpected(invalid("a number is too large"));
  }
  return value;
}

// Numeric identifiers of the pre-release part may not start with 0; those of the build part may.
Status check_identifiers(std::string_view part, bool numeric_may_start_with_zero) {
  for (const std::string_view identifier : split(part, '.')) {
    if (identifier.empty()) return std::unexpected(invalid("an identifier is empty"));
    if (!std::ranges::all_of(identifier, is_identifier_character)) {
      return std::unexpected(invalid("an identifier holds a character other than a letter, a digit or '-'"));
    }
    // Only all-digit identifiers are held to this rule: "0a" passes, "01" fails.
    if (!numeric_may_start_with_zero && is_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
      return std::unexpected(invalid("a number starts with 0"));
    }
  }
  return {};
}

// Compares digit strings of any length by value without converting them. Leading zeros are
// dropped, a longer remainder is larger, and equal lengths compare character by character. For
// example, "100" beats "99" by length, and "0" and "000" both reduce to empty.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto significant = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
  };
  const std::string_view a_value = significant(a);
  const std::string_view b_value = significant(b);
  if (a_value.size() != b_value.size()) return a_value.size() <=> b_value.size();
  // For equal values, "01" sorts before "1" because '0' is below '1'.
  if (const auto by_value = a_value <=> b_value; by_value != 0) return by_value;
  // Equal values written differently ("01" and "1", build part only) still need an order of their own.
  return a <=> b;
}

// Compares identifier by identifier up to the shorter list and stops at the first difference.
std::strong_ordering compare_identifier_lists(std::string_view a, std::string_view b) {
  const auto a_identifiers = split(a, '.');
  const auto b_identifiers = split(b, '.');
  const std::size_t common = std::min(a_identifiers.size(), b_identifiers.size());
  for (std::size_t index = 0; index < common; ++index) {
    const std::string_view x = a_identifiers[index];
    const std::string_view y = b_identifiers[index];
    const bool x_numeric = is_digits(x);
    const bool y_numeric = is_digits(y);
    std::strong_ordering order = std::strong_ordering::equal;
    if (x_numeric && y_numeric) {
      order = compare_numeric(x, y);
    } else if (x_numeric != y_numeric) {
      // A numeric identifier is below any alphanumeric one: "1" before "alpha".
      order = x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      // Two alphanumeric identifiers compare in byte order, so "Beta" comes before "alpha".
      order = x <=> y;
    }
    if (order != 0) return order;
  }
  // When all shared identifiers are equal, the longer list is greater: "alpha" before "alpha.1".
  return a_identifiers.size() <=> b_identifiers.size();
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  // The build part is cut off first, so a '-' inside it, as in "1.0.0+x-y", is not taken for a
  // pre-release. A '+' with nothing after it fails, since split yields one empty identifier.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    version.build = text.substr(plus + 1);
    if (auto checked = check_identifiers(version.build, true); !checked) return forward_failure(checked);
    text = text.substr(0, plus);
  }
  // Only the first '-' splits, so in "1.0.0-rc-1" the pre-release is "rc-1".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = text.substr(dash + 1);
    if (auto checked = check_identifiers(version.pre_release, false); !checked) {
      return forward_failure(checked);
    }
    text = text.substr(0, dash);
  }
  const auto numbers = split(text, '.');
  if (numbers.size() != 3) return std::unexpected(invalid("expected major.minor.patch"));
  // Lets the loop fill major, minor and patch in order.
  std::uint64_t* const targets[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t index = 0; index < 3; ++index) {
    auto number = read_number(numbers[index]);
    if (!number) return forward_failure(number);
    *targets[index] = *number;
  }
  return version;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (const auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); order != 0) {
    return order;
  }
  // When only one version has a pre-release part, that one is lower: "1.0.0-rc.1" before "1.0.0".
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (!a.pre_release.empty()) {
    if (const auto order = compare_identifier_lists(a.pre_release, b.pre_release); order != 0) return order;
  }
  // For the build part the sense is reversed: the version without one is lower, so "1.0.0" comes
  // before "1.0.0+7".
  if (a.build.empty() != b.build.empty()) {
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.build.empty() ? std::strong_ordering::equal : compare_identifier_lists(a.build, b.build);
}

// Equal only when every field compares equal, build part included, so "1.0.0+a" differs from
// "1.0.0".
bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }

// Separators are written only for non-empty parts, and parsed numbers have no leading zeros, so a
// parsed version prints back as it was written.
std::string to_string(const SemanticVersion& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace quorvane::selfupdate
