#include "selfupdate/semantic_version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure_text.h"

namespace quorvane::selfupdate {
namespace {

TEST(SemanticVersion, ReadsCanonicalVersionsAndRefusesTheRest) {
  struct Case {
    std::string text;
    std::string failure;  // empty: read, and written back as given
  };
  const std::string expected_triple = "invalid semantic version: expected major.minor.patch";
  const std::string leading_zero = "invalid semantic version: a number starts with 0";
  const std::string empty_identifier = "invalid semantic version: an identifier is empty";
  const std::vector<Case> cases{
      {"0.3.3", ""},
      {"10.20.30", ""},
      {"1.0.0-alpha.1", ""},
      {"1.0.0-0.3.7", ""},
      {"1.0.0-x-y-z.--", ""},
      {"1.0.0+20130313144700", ""},
      {"1.0.0-beta+exp.sha.5114f85", ""},
      {"1.0.0+001", ""},  // leading zeros are allowed in the build part
      {"18446744073709551615.0.0", ""},
      {"", expected_triple},
      {"1.2", expected_triple},
      {"1.2.3.4", expected_triple},
      {"1..3", expected_triple},
      {"v1.2.3", expected_triple},
      {" 1.2.3", expected_triple},
      {"1.2.-3", expected_triple},
      {"01.2.3", leading_zero},
      {"1.2.03", leading_zero},
      {"1.2.3-01", leading_zero},
      {"18446744073709551616.0.0", "invalid semantic version: a number is too large"},
      {"1.2.3-", empty_identifier},
      {"1.2.3+", empty_identifier},
      {"1.2.3-a..b", empty_identifier},
      {"1.2.3-beta_1", "invalid semantic version: an identifier holds a character other than a letter, a digit or '-'"},
      {"1.2.3+ü", "invalid semantic version: an identifier holds a character other than a letter, a digit or '-'"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    const auto version = parse_semantic_version(test.text);
    EXPECT_EQ(testing::failure_text(version), test.failure.empty() ? testing::no_failure : test.failure);
    if (version) {
      EXPECT_EQ(to_string(*version), test.text);
    }
  }
}

TEST(SemanticVersion, OrdersReleasesAsTheirNumbersMean) {
  // Each version is lower than the next. Build numbers may be written with leading zeros, and compare by value.
  const std::vector<std::string> ascending{
      "0.3.3-alpha",  "0.3.3-alpha.1", "0.3.3-alpha.beta", "0.3.3-beta",
      "0.3.3-beta.2", "0.3.3-beta.11", "0.3.3-rc.1",       "0.3.3",
      "0.3.3+2",      "0.3.3+03",      "0.3.3+0004",       "0.3.3+10",
      "0.3.3+build",  "0.3.3+build.2", "0.3.3+build.10",   "0.3.3+build.x",
      "0.3.4-beta",   "0.3.4",         "0.3.10",           "0.4.0",
      "1.0.0",        "2.0.0",         "10.0.0",
  };
  for (std::size_t index = 0; index + 1 < ascending.size(); ++index) {
    SCOPED_TRACE(ascending[index] + " < " + ascending[index + 1]);
    const auto lower = parse_semantic_version(ascending[index]);
    const auto higher = parse_semantic_version(ascending[index + 1]);
    ASSERT_TRUE(lower && higher);
    EXPECT_LT(*lower, *higher);
    EXPECT_GT(*higher, *lower);
    EXPECT_NE(*lower, *higher);
  }
  EXPECT_EQ(*parse_semantic_version("1.2.3-rc.1+b"), *parse_semantic_version("1.2.3-rc.1+b"));
}

}  // namespace
}  // namespace quorvane::selfupdate
