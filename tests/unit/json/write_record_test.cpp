/*
 * Compares both JSON layouts against exact expected texts, then checks that read_record rebuilds
 * an equal Sample from either text. The cases cover the largest unsigned values, an empty and a
 * set optional, empty and nested arrays, escapes, and the replacement of bytes that are not UTF-8.
 */
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "test_records.h"

namespace quorvane::json::test {
namespace {

// size is the largest uint64_t and the second count is the largest uint32_t, so both must print
// without sign or rounding. An empty note must be written as null.
const Sample sample{7, 18446744073709551615U, "client", true, std::nullopt, {{"a", 2}, {"b", 4294967295U}}};

TEST(WriteRecord, CompactHasNoBlankOrLineBreak) {
  EXPECT_EQ(write_compact(sample),
            R"({"version":7,"size":18446744073709551615,"name":"client","enabled":true,"note":null,)"
            R"("parts":[{"label":"a","count":2},{"label":"b","count":4294967295}]})");
  EXPECT_EQ(write_compact(Code{"a\"b"}), R"({"code":"a\"b"})");
}

TEST(WriteRecord, PrettyIndentsByTwoSpacesWithoutFinalLineBreak) {
  EXPECT_EQ(write_pretty(sample), R"({
  "version": 7,
  "size": 18446744073709551615,
  "name": "client",
  "enabled": true,
  "note": null,
  "parts": [
    {
      "label": "a",
      "count": 2
    },
    {
      "label": "b",
      "count": 4294967295
    }
  ]
})");
  EXPECT_EQ(write_pretty(Sample{1, 2, "n", false, "x", {}}), R"({
  "version": 1,
  "size": 2,
  "name": "n",
  "enabled": false,
  "note": "x",
  "parts": []
})");
}

TEST(WriteRecord, WritesUtf8AsItIsAndEscapesControlCharacters) {
  struct Case {
    std::string id;
    std::string_view written;
  };
  const std::vector<Case> cases = {
      {"café \xF0\x9F\x98\x80 /", R"({"id":"café 😀 /"})"},
      {"\"\\\b\f\n\r\t", R"({"id":"\"\\\b\f\n\r\t"})"},
      {std::string("a\0\x1F\x7F", 4), "{\"id\":\"a\\u0000\\u001F\x7F\"}"},
      // Bytes from the system that are not UTF-8 must not make the text unreadable.
      {"a\xFF" "b\xE2\x82" "c\xED\xA0\x80", "{\"id\":\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"}"},
  };
  for (const auto& [id, written] : cases) {
    SCOPED_TRACE(written);
    EXPECT_EQ(write_compact(Tag{id}), written);
  }
}

TEST(WriteRecord, ReadsBackWhatItWrote) {
  // An explicit length of 5 keeps the leading NUL inside name, and the part's label is empty. The
  // round trip must therefore keep embedded zeros and empty strings.
  const Sample unusual{0, 0, std::string("\0\"é\n", 5), false, "\xF0\x9F\x98\x80", {{"", 0}}};
  for (const Sample& value : {sample, unusual}) {
    for (const std::string& text : {write_compact(value), write_pretty(value)}) {
      SCOPED_TRACE(text);
      const auto read = read_record<Sample>(text);
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(*read, value);
    }
  }
}

}  // namespace
}  // namespace quorvane::json::test
