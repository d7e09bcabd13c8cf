#include "wpt_data.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorvane::url {
namespace {

std::optional<unsigned> escaped_code_unit(std::string_view json, std::size_t at) {
  // `at` is the position of a backslash; a \uXXXX escape has four hex digits after the 'u'.
  if (at + 6 > json.size() || json[at + 1] != 'u') return std::nullopt;
  const std::string digits(json.substr(at + 2, 4));
  char* end = nullptr;
  const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
  if (end != digits.c_str() + 4) return std::nullopt;
  return static_cast<unsigned>(value);
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string replace_lone_surrogates(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\') {
      out += json[i];
      continue;
    }
    const auto unit = escaped_code_unit(json, i);
    if (!unit) {
      // Any other escape, "\\" included, is copied whole so that its second character is not re-read.
      out += json.substr(i, 2);
      ++i;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      const auto next = escaped_code_unit(json, i + 6);
      if (next && is_low_surrogate(*next)) {
        out += json.substr(i, 12);
        i += 11;
        continue;
      }
    }
    out += is_high_surrogate(*unit) || is_low_surrogate(*unit) ? std::string_view("\\uFFFD") : json.substr(i, 6);
    i += 5;
  }
  return out;
}

}  // namespace

rapidjson::Document read_wpt_file(std::string_view name) {
  rapidjson::Document document;
  std::ifstream file(std::string(QUORVANE_TESTDATA_DIR "/wpt-url/").append(name), std::ios::binary);
  if (!file) return document;
  const std::string json = replace_lone_surrogates(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  document.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  if (document.HasParseError()) document.SetNull();
  return document;
}

std::optional<std::string> string_member(const rapidjson::Value& object, const char* key) {
  const auto member = object.FindMember(key);
  if (member == object.MemberEnd() || !member->value.IsString()) return std::nullopt;
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

}  // namespace quorvane::url
