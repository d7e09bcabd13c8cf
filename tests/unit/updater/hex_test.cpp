#include "updater/hex.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::updater {
namespace {

// Every byte value at every place of a text long enough to be read both eight bytes at a time and one by one.
TEST(LowerHex, JudgesEveryByteAtEveryPlace) {
  const std::string digits = "0123456789abcdef0123";
  for (std::size_t place = 0; place < digits.size(); ++place) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::string text = digits;
      text[place] = static_cast<char>(byte);
      const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
      EXPECT_EQ(is_lower_hex(text, text.size()), digit) << "byte " << byte << " at " << place;
    }
  }
}

TEST(LowerHex, WantsExactlyTheLength) {
  EXPECT_TRUE(is_lower_hex("", 0));
  EXPECT_FALSE(is_lower_hex("abc", 4));
  EXPECT_FALSE(is_lower_hex("abcde", 4));
}

}  // namespace
}  // namespace quorvane::updater
