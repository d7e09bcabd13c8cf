#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::selfupdate {

// A version as releases are numbered: major.minor.patch, then an optional pre-release part after '-' and an
// optional build part after '+', each made of dot-separated identifiers.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without its '-'; empty when there is none
  std::string build;        // without its '+'; empty when there is none
};

// The version exactly as written: no leading "v", no leading zero in a number, no empty identifier.
// Failure: "invalid semantic version: {reason}".
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Major, minor and patch as numbers; then a version with a pre-release part below the same one without; then the
// build part, a version without one below the same one with one. Identifiers compare one by one, numeric ones
// by value and below alphanumeric ones, which compare in ASCII order; a shorter list that is a prefix comes
// first.
std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
bool operator==(const SemanticVersion& a, const SemanticVersion& b);

// The canonical text, as parse_semantic_version reads it.
std::string to_string(const SemanticVersion& version);

}  // namespace quorvane::selfupdate
