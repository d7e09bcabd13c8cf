// The strict mode of domain_to_ascii, which the host parser never uses and toascii.json does not cover,
// and the rules ICU leaves to the caller.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "printable.h"
#include "url/host.h"

namespace quorvane::url {
namespace {

struct StrictCase {
  std::string domain;
  bool lenient_passes;
  bool strict_passes;
};

void PrintTo(const StrictCase& test_case, std::ostream* out) { *out << printable(test_case.domain); }

class DomainToAsciiModes : public testing::TestWithParam<StrictCase> {};

TEST_P(DomainToAsciiModes, StrictAddsTheDnsRules) {
  EXPECT_EQ(domain_to_ascii(GetParam().domain, false).has_value(), GetParam().lenient_passes);
  EXPECT_EQ(domain_to_ascii(GetParam().domain, true).has_value(), GetParam().strict_passes);
}

INSTANTIATE_TEST_SUITE_P(Rules, DomainToAsciiModes, testing::Values(
    StrictCase{"example.com", true, true},
    StrictCase{"b\xc3\xbc" "cher.example", true, true},
    StrictCase{"aa--b", true, false},                          // hyphens in third and fourth place
    StrictCase{"-x", true, false},                             // leading hyphen
    StrictCase{"x-", true, false},                             // trailing hyphen
    StrictCase{"a_b", true, false},                            // not a letter, digit or hyphen
    StrictCase{"x..y", true, false},                           // empty label
    StrictCase{std::string(64, 'x'), true, false},             // label over 63
    StrictCase{"xn--a", false, false},                         // invalid Punycode fails in both
    StrictCase{"xn--xn---epa", false, false}));                // decodes to "xn--\xc3\xa9": a second ACE prefix

TEST(DomainToAscii, LowerCasesAndEncodes) {
  const auto result = domain_to_ascii("B\xc3\x9c" "CHER.Example", false);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "xn--bcher-kva.example");
}

TEST(DomainToAscii, LenientRefusesForbiddenCharactersIdnaLetsThrough) {
  EXPECT_EQ(domain_to_ascii("a%b", false).error(), "invalid domain character");
  EXPECT_EQ(domain_to_ascii("a\x7f" "b", false).error(), "invalid domain character");
}

}  // namespace
}  // namespace quorvane::url
