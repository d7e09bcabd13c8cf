/*
 * Checks how ResponseHead finds a field among the raw field lines it was built from, and when it
 * reads Content-Length as a number.
 */
#include "http/response_head.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace quorvane::http {
namespace {

TEST(ResponseHead, FindsTheFirstFieldOfANameWhateverItsCase) {
  // The first line's name is in mixed case and its value has surrounding blanks and a tab, yet
  // header returns the bare value. The second Content-Range line is never used because the first
  // match wins.
  const ResponseHead head(206, {"content-RANGE:  bytes 0-9/10 \t", "Content-Range: bytes 1-2/3", "X-Empty:",
                                "no colon here"});
  EXPECT_EQ(head.status(), 206);
  EXPECT_EQ(head.header("Content-Range"), "bytes 0-9/10");
  EXPECT_EQ(head.header("x-empty"), "");
  // A name that is only a prefix of a field's name does not match, and a line with no colon gives
  // no field.
  EXPECT_EQ(head.header("Content"), std::nullopt);
  EXPECT_EQ(head.header("no colon here"), std::nullopt);
}

TEST(ResponseHead, ReadsTheAnnouncedLengthOnlyWhenItIsAPlainDecimalNumber) {
  // Only digits after at most one plus sign are read, up to UINT64_MAX. One more than that, a sign
  // of minus, inner blanks, a non-ASCII digit or an empty value all give no length.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"Content-Length: 12", 12},
      {"Content-Length: +12", 12},
      {"Content-Length: 0", 0},
      {"Content-Length: 18446744073709551615", UINT64_MAX},
      {"Content-Length: 18446744073709551616", std::nullopt},
      {"Content-Length: -1", std::nullopt},
      {"Content-Length: 1a", std::nullopt},
      {"Content-Length: ++1", std::nullopt},
      {"Content-Length: +", std::nullopt},
      {"Content-Length: 1 2", std::nullopt},
      {"Content-Length: 1\xd9\xa3", std::nullopt},
      {"Content-Length:", std::nullopt},
      {"Other: 12", std::nullopt},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(ResponseHead(200, {line}).content_length(), expected) << line;
  }
}

}  // namespace
}  // namespace quorvane::http
