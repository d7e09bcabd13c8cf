#include "wpt_data.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "json/event_parser.h"

namespace quorvane::url {
namespace {

std::optional<unsigned> escaped_code_unit(std::string_view json, std::size_t at) {
  // `at` is the position of a backslash; a \uXXXX escape has four hex digits after the 'u'.
  if (at + 6 > json.size() || json[at + 1] != 'u') return std::nullopt;
  // strtoul needs a NUL-terminated string, which a string_view slice is not, so the four digits
  // are copied out.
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
    // A surrogate that reaches this line has no partner, since a valid pair was consumed above;
    // other escapes are copied unchanged, and i += 5 plus ++i skips all six characters.
    out += is_high_surrogate(*unit) || is_low_surrogate(*unit) ? std::string_view("\\uFFFD") : json.substr(i, 6);
    i += 5;
  }
  return out;
}

// Collects the object entries of the top-level array; values nested deeper are skipped.
class CaseCollector final : public json::EventSink {
 public:
  std::vector<WptCase> cases;

  // depth_ is the number of containers open before this event. At depth 1, every event except a
  // closing one starts an array element, so entries_ also counts the comment strings, which keeps
  // each index equal to the position in the file. At depth 2, a member name is stored in key_ and
  // the following string value is filed under it.
  Status accept(json::Event& event) override {
    using json::EventKind;
    const bool opens = event.kind == EventKind::begin_object || event.kind == EventKind::begin_array;
    const bool closes = event.kind == EventKind::end_object || event.kind == EventKind::end_array;
    if (depth_ == 1 && !closes) {
      if (event.kind == EventKind::begin_object) cases.push_back({entries_, {}, {}});
      ++entries_;
    } else if (depth_ == 2 && event.kind == EventKind::member_name) {
      key_ = event.text;
      cases.back().members.insert(key_);
    } else if (depth_ == 2 && event.kind == EventKind::string) {
      cases.back().strings.insert_or_assign(key_, std::string(event.text));
    }
    // The depth changes only after the event has been handled, so an object's opening event is
    // counted at depth 1 and its members are read at depth 2.
    if (opens) ++depth_;
    if (closes) --depth_;
    return {};
  }

 private:
  std::size_t depth_ = 0;
  std::size_t entries_ = 0;
  std::string key_;
};

}  // namespace

std::vector<WptCase> read_wpt_file(std::string_view name) {
  std::ifstream file(std::string(QUORVANE_TESTDATA_DIR "/wpt-url/").append(name), std::ios::binary);
  if (!file) return {};
  const std::string text = replace_lone_surrogates(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  CaseCollector collector;
  // A parse failure also returns an empty list, the same as an unreadable file.
  if (!json::parse_events(text, collector)) return {};
  return std::move(collector.cases);
}

// Members whose values are not strings appear only in `members`, so for them this returns nullopt.
std::optional<std::string> string_member(const WptCase& entry, const std::string& key) {
  const auto member = entry.strings.find(key);
  if (member == entry.strings.end()) return std::nullopt;
  return member->second;
}

}  // namespace quorvane::url
