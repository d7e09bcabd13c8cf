// The component set, which the parser itself never uses; the others are exercised by urltestdata.json.
#include <string>

#include <gtest/gtest.h>

#include "url/percent_encoding.h"

namespace quorvane::url {
namespace {

TEST(PercentEncode, ComponentSetEncodesEverythingButUnreservedAndSomeSubDelimiters) {
  std::string out;
  append_percent_encoded(out, " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~az09\xc3\xa9", EncodeSet::component);
  EXPECT_EQ(out, "%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~az09%C3%A9");
}

TEST(PercentDecode, KeepsPercentSignsNotFollowedByTwoHexDigits) {
  EXPECT_EQ(percent_decode("%41%4a%zz%4%"), "AJ%zz%4%");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

}  // namespace
}  // namespace quorvane::url
