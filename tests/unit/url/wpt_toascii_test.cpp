// Every case of the web-platform-tests file toascii.json: UTS #46 processing of hosts.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "printable.h"
#include "url/host.h"
#include "url/url.h"
#include "wpt_data.h"

namespace quorvane::url {
namespace {

struct ToAsciiCase {
  std::size_t index;  // position in the file's array, comments included
  std::string input;
  std::optional<std::string> output;  // nullopt: the host must be refused
};

void PrintTo(const ToAsciiCase& test_case, std::ostream* out) {
  *out << "input " << printable(test_case.input) << " output " << test_case.output.value_or("failure");
}

std::vector<ToAsciiCase> load_cases() {
  std::vector<ToAsciiCase> cases;
  for (auto& entry : read_wpt_file("toascii.json")) {
    cases.push_back({entry.index, string_member(entry, "input").value_or(""), string_member(entry, "output")});
  }
  return cases;
}

TEST(WptToAsciiData, FileIsReadable) { EXPECT_FALSE(load_cases().empty()); }

// ICU 72 (UTS #46 for Unicode 15.0) applies the Bidi Rule to every label of a domain that has a
// right-to-left label, so it refuses the digit label of "1.<U+064A ARABIC LETTER YEH>"; the data
// expects the newer behaviour, which accepts it while still refusing "<U+064A>.1". Such a case is
// reported as skipped with this reason, and fails as soon as ICU agrees with the data, so that its
// entry gets removed.
const std::map<std::string, std::string> known_icu_differences{
    {"1.\xd9\x8a", "ICU 72 refuses the digit label before a right-to-left label (UIDNA_ERROR_BIDI)"},
};

class WptToAscii : public testing::TestWithParam<ToAsciiCase> {
 protected:
  void expect_output(const Result<std::string>& host) {
    const ToAsciiCase& test_case = GetParam();
    if (const auto known = known_icu_differences.find(test_case.input); known != known_icu_differences.end()) {
      const bool matches = test_case.output ? host && *host == *test_case.output : !host;
      if (matches) FAIL() << "matches the data now: remove it from known_icu_differences";
      GTEST_SKIP() << known->second;
    }
    if (!test_case.output) {
      EXPECT_FALSE(host) << "gave " << *host;
      return;
    }
    ASSERT_TRUE(host) << host.error();
    EXPECT_EQ(*host, *test_case.output);
  }
};

// As the browsers' own test does: the input as the host of an https URL.
TEST_P(WptToAscii, HostOfHttpsUrl) {
  const ToAsciiCase& test_case = GetParam();
  const auto url = parse("https://" + test_case.input + "/x");
  expect_output(url ? Result<std::string>(host(*url)) : std::unexpected(url.error()));
  if (IsSkipped() || !url || !test_case.output) return;
  EXPECT_EQ(hostname(*url), *test_case.output);
  EXPECT_EQ(path_text(*url), "/x");
  EXPECT_EQ(href(*url), "https://" + *test_case.output + "/x");
}

TEST_P(WptToAscii, DomainToAscii) { expect_output(domain_to_ascii(GetParam().input, false)); }

INSTANTIATE_TEST_SUITE_P(ToAsciiData, WptToAscii, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<ToAsciiCase>& info) {
                           return "entry_" + std::to_string(info.param.index);
                         });

}  // namespace
}  // namespace quorvane::url
