// Every case of the web-platform-tests file urltestdata.json, the reference the browsers agree on.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printable.h"
#include "url/url.h"
#include "wpt_data.h"

namespace quorvane::url {
namespace {

// One case of urltestdata.json. `failure` is set when the entry has a "failure" member, whatever
// its value. A base of JSON null is not a string, so it becomes nullopt and the input is parsed
// without a base.
struct UrlCase {
  std::size_t index;  // position in the file's array, comments included
  std::string input;
  std::optional<std::string> base;
  bool failure;
  std::map<std::string, std::string> expected;  // getter name -> value, for the parts the case lists
};

void PrintTo(const UrlCase& test_case, std::ostream* out) {
  *out << "input " << printable(test_case.input) << " base ";
  *out << (test_case.base ? printable(*test_case.base) : std::string("null"));
}

using Getter = std::string (*)(const Url&);

// Maps a data-file member name to the function that reads that part of a Url. load_cases collects
// expected values only for these names, so any other member is ignored. The function-local static
// is built once, on the first call.
const std::map<std::string, Getter>& getters() {
  static const std::map<std::string, Getter> table{
      {"href", href},
      {"origin", origin},
      {"protocol", protocol},
      {"username", [](const Url& url) { return url.username; }},
      {"password", [](const Url& url) { return url.password; }},
      {"host", host},
      {"hostname", hostname},
      {"port", port},
      {"pathname", path_text},
      {"search", search},
      {"hash", hash},
  };
  return table;
}

std::vector<UrlCase> load_cases() {
  std::vector<UrlCase> cases;
  for (auto& entry : read_wpt_file("urltestdata.json")) {
    // A missing or non-string "input" becomes the empty string.
    UrlCase test_case{entry.index, string_member(entry, "input").value_or(""), string_member(entry, "base"),
                      entry.members.contains("failure"), {}};
    for (const auto& [name, getter] : getters()) {
      if (auto value = string_member(entry, name)) test_case.expected.emplace(name, std::move(*value));
    }
    cases.push_back(std::move(test_case));
  }
  return cases;
}

// read_wpt_file returns nothing, without any error, when the file is missing, and the
// parameterised suite would then have no cases at all; this test turns that situation into a
// failure.
TEST(WptUrlData, FileIsReadable) { EXPECT_FALSE(load_cases().empty()); }

class WptUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(WptUrl, ParsesAsBrowsersDo) {
  const UrlCase& test_case = GetParam();
  std::optional<Url> base;
  if (test_case.base) {
    auto parsed_base = parse(*test_case.base);
    // An unusable base makes the whole construction fail, as new URL(input, base) does.
    if (test_case.failure && !parsed_base) return;
    ASSERT_TRUE(parsed_base) << "base: " << parsed_base.error();
    base = std::move(*parsed_base);
  }
  // The pointer refers to the local optional, which outlives the parse call.
  const auto url = parse(test_case.input, base ? &*base : nullptr);
  if (test_case.failure) {
    // gtest evaluates the streamed message only when the expectation fails, that is, only when url
    // holds a value.
    EXPECT_FALSE(url) << "parsed as " << href(*url);
    return;
  }
  ASSERT_TRUE(url) << url.error();
  // at() always finds the name, because load_cases filled `expected` only with keys of getters().
  for (const auto& [name, value] : test_case.expected) EXPECT_EQ(getters().at(name)(*url), value) << name;

  // The standard promises that a serialised URL reads back to itself.
  const auto reparsed = parse(href(*url));
  ASSERT_TRUE(reparsed) << reparsed.error();
  EXPECT_EQ(href(*reparsed), href(*url));
}

INSTANTIATE_TEST_SUITE_P(UrlTestData, WptUrl, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<UrlCase>& info) {
                           // Indices count comment entries too, so entry_N matches the Nth element
                           // of the file's array.
                           return "entry_" + std::to_string(info.param.index);
                         });

}  // namespace
}  // namespace quorvane::url
