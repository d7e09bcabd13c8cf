#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "test_records.h"

namespace quorvane::json::test {
namespace {

using namespace std::literals;

struct Refusal {
  std::string_view text;
  std::string_view message;
};

// Every text goes through both readers, which must agree byte for byte: the in-place one overwrites the text
// behind it and so counts its positions as it goes.
template <class T>
Result<T> read_both(std::string_view text) {
  Result<T> read = read_record<T>(text);
  std::string given_up(text);
  EXPECT_EQ(read_record_in_place<T>(given_up), read);
  return read;
}

template <class T>
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const Result<T> read = read_both<T>(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), message);
  }
}

TEST(ReadRecord, RefusesMemberSetsOtherThanTheDeclaredOne) {
  expect_refusals<Sample>({
      {R"({"version":1,"colour":2})",
       "unknown field `colour`, expected one of `version`, `size`, `name`, `enabled`, `note`, `parts` "
       "at line 1 column 21"},
      {R"({"parts":[{"label":"a","weight":3}]})",
       "unknown field `weight`, expected one of `label`, `count` at line 1 column 31"},
      {R"({"Version":1})",
       "unknown field `Version`, expected one of `version`, `size`, `name`, `enabled`, `note`, "
       "`parts` at line 1 column 10"},
      // The unknown member fails where it stands, before the syntax error that follows it.
      {R"({"colour":})",
       "unknown field `colour`, expected one of `version`, `size`, `name`, `enabled`, `note`, "
       "`parts` at line 1 column 9"},
      {R"({"size":1,"size":2})", "duplicate field `size` at line 1 column 16"},
      {R"({"name":"n","parts":[],"size":3})", "missing field `version` at line 1 column 32"},
      {"{\n  \"version\": 1\n}", "missing field `size` at line 3 column 1"},
      {R"({"parts":[{"label":"a"}]})", "missing field `count` at line 1 column 23"},
  });
  expect_refusals<Tag>({{R"({"ID":"x"})", "unknown field `ID`, expected `id` at line 1 column 5"}});
}

TEST(ReadRecord, RefusesValuesOfTheWrongKind) {
  expect_refusals<Sample>({
      {R"({"version":"abc"})", R"(invalid type: string "abc", expected u32 at line 1 column 16)"},
      {R"({"version":"a\"b"})", R"(invalid type: string "a\"b", expected u32 at line 1 column 17)"},
      {R"({"version":true})", "invalid type: boolean `true`, expected u32 at line 1 column 15"},
      {R"({"size":null})", "invalid type: null, expected u64 at line 1 column 12"},
      {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
      {R"({"name":[]})", "invalid type: sequence, expected a string at line 1 column 9"},
      {R"({"enabled":"yes"})", R"(invalid type: string "yes", expected a boolean at line 1 column 16)"},
      {R"({"note":7})", "invalid type: integer `7`, expected a string at line 1 column 9"},
      {R"({"parts":{}})", "invalid type: map, expected a sequence at line 1 column 10"},
      {R"({"parts":[5]})", "invalid type: integer `5`, expected struct Part at line 1 column 11"},
      {R"("x")", R"(invalid type: string "x", expected struct Sample at line 1 column 3)"},
  });
}

TEST(ReadRecord, RefusesIntegersOutsideTheUnsignedDecimalRangeOfTheirWidth) {
  expect_refusals<Sample>({
      {R"({"version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"({"size":18446744073709551616})",
       "invalid value: integer `18446744073709551616`, expected u64 at line 1 column 28"},
      {R"({"size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 10"},
      {R"({"size":-0})", "invalid value: integer `-0`, expected u64 at line 1 column 10"},
      {R"({"version":1.5})", "invalid type: floating point `1.5`, expected u32 at line 1 column 14"},
      {R"({"size":1e3})", "invalid type: floating point `1e3`, expected u64 at line 1 column 11"},
      {R"({"size":1.0})", "invalid type: floating point `1.0`, expected u64 at line 1 column 11"},
      {R"({"version":01})", "Missing a comma or '}' after an object member. at line 1 column 13"},
  });
}

TEST(ReadRecord, AcceptsTheLargestIntegerOfEachWidth) {
  const auto read = read_both<Sample>(
      R"({"version":4294967295,"size":18446744073709551615,"name":"","enabled":false,"note":null,"parts":[]})");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->version, 4294967295U);
  EXPECT_EQ(read->size, 18446744073709551615U);
}

TEST(ReadRecord, RefusesArrayFormsOfTheWrongLength) {
  expect_refusals<Sample>({
      {R"([1,2,"n"])", "invalid length 3, expected struct Sample with 6 elements at line 1 column 9"},
      {R"([])", "invalid length 0, expected struct Sample with 6 elements at line 1 column 2"},
      {R"([1,2,"n",true,null,[],7])", "trailing characters at line 1 column 23"},
      {R"([1,2,"n",true,null,[["a"]]])", "invalid length 1, expected struct Part with 2 elements at line 1 column 25"},
  });
  expect_refusals<Tag>({{R"([])", "invalid length 0, expected struct Tag with 1 element at line 1 column 2"}});
}

// A million brackets would take the parser's stack far past its end if it entered them: it is stopped at the
// first one that the record does not declare.
TEST(ReadRecord, RefusesNestingDeeperThanTheRecordsAtTheFirstBracketTooMany) {
  const std::string deep(1'000'000, '[');
  const std::string deep_objects(1'000'000, '{');
  struct Nesting {
    std::string text;
    std::string message;
  };
  for (const auto& [text, message] : std::vector<Nesting>{
           {deep, "invalid type: sequence, expected u32 at line 1 column 2"},
           {R"({"name":)" + deep_objects, "invalid type: map, expected a string at line 1 column 9"},
           {R"({"parts":)" + deep, "invalid type: sequence, expected a string at line 1 column 12"},
           {R"({"note":)" + deep, "invalid type: sequence, expected a string at line 1 column 9"},
       }) {
    SCOPED_TRACE(message);
    const Result<Sample> read = read_both<Sample>(text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), message);
  }
}

TEST(ReadRecord, RefusesAnythingButWhiteSpaceAfterTheValue) {
  expect_refusals<Tag>({
      {R"({"id":"a"} x)", "trailing characters at line 1 column 12"},
      {R"({"id":"a"}{})", "trailing characters at line 1 column 11"},
      {"{\"id\":\"a\"}\n\n}", "trailing characters at line 3 column 1"},
      {"{\"id\":\"a\"}\0"sv, "trailing characters at line 1 column 11"},
      {"{\"id\":\"a\"}\f", "trailing characters at line 1 column 11"},
  });
  const auto read = read_both<Tag>(" \t\r\n{\"id\":\"a\"} \t\r\n ");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->id, "a");
}

TEST(ReadRecord, RefusesSyntaxErrorsWithTheParsersDescription) {
  expect_refusals<Tag>({
      {"", "The document is empty. at line 1 column 1"},
      {"\n  ", "The document is empty. at line 2 column 3"},
      {" :", "Invalid value. at line 1 column 2"},
      {R"({"id" "a"})", "Missing a colon after a name of object member. at line 1 column 7"},
      {"{\n  \"id\": \"a\",\n}", "Missing a name for object member. at line 3 column 1"},
      {R"({"id":"abc)", "Missing a closing quotation mark in string. at line 1 column 11"},
      {R"({"id":"\x"})", "Invalid escape character in string. at line 1 column 8"},
      {R"({"id":"\u12g4"})", "Incorrect hex digit after \\u escape in string. at line 1 column 8"},
      {"{\"id\":\"a\tb\"}", "Invalid escape character in string. at line 1 column 9"},
      {"{\"id\":\"a\0b\"}"sv, "Invalid escape character in string. at line 1 column 9"},
      {"{\"id\":\0\"a\"}"sv, "Invalid value. at line 1 column 7"},
  });
}

TEST(ReadRecord, RefusesStringsThatAreNotUnicode) {
  expect_refusals<Tag>({
      {"{\"id\":\"a\xFF\"}", "Invalid encoding in string. at line 1 column 9"},
      {"{\"id\":\"\xC0\x80\"}", "Invalid encoding in string. at line 1 column 8"},
      {"{\"id\":\"\xED\xA0\x80\"}", "Invalid encoding in string. at line 1 column 8"},
      {"{\"id\":\"\xE2\x82\"}", "Invalid encoding in string. at line 1 column 8"},
      {R"({"id":"\ud800"})", "The surrogate pair in string is invalid. at line 1 column 8"},
      {R"({"id":"\ud800\u0041"})", "The surrogate pair in string is invalid. at line 1 column 8"},
      {R"({"id":"x\udc00"})", "The surrogate pair in string is invalid. at line 1 column 9"},
      {R"({"id":"\ud83d\ude00\n\udfff"})", "The surrogate pair in string is invalid. at line 1 column 22"},
  });
  expect_refusals<Sample>({
      {R"({"\udc00":1})", "The surrogate pair in string is invalid. at line 1 column 3"},
  });
}

// A non-ASCII byte, a NUL byte and an accented letter at `place` of a string of plain bytes.
void expect_found_at(const std::string& filler, std::size_t place) {
  const auto text_with = [&](std::string_view piece) {
    return R"({"id":")" + filler.substr(0, place) + std::string(piece) + filler.substr(place) + R"("})";
  };
  SCOPED_TRACE(place);
  const std::string column = std::to_string(place + 8);
  expect_refusals<Tag>({
      {text_with("\xFF"), "Invalid encoding in string. at line 1 column " + column},
      {text_with("\0"sv), "Invalid escape character in string. at line 1 column " + column},
  });
  const auto accented = read_both<Tag>(text_with("\xC3\xA9"));
  ASSERT_TRUE(accented.has_value()) << accented.error();
  EXPECT_EQ(accented->id, text_with("\xC3\xA9").substr(7, filler.size() + 2));
}

// The text's encoding and its NUL bytes are looked for a block at a time before the parse: a byte at any place
// of a long text, in any block and in the bytes after the last whole one, is found. A text read in place is looked
// over in pieces of 16 KB: a byte in any piece, on either side of a border between two, is found too.
TEST(ReadRecord, FindsEveryNonAsciiAndNulByteOfALongText) {
  const std::string filler(150, 'a');
  for (std::size_t place = 0; place <= filler.size(); ++place) expect_found_at(filler, place);
  constexpr std::size_t piece = 16 * 1024;
  constexpr std::size_t opening = std::string_view(R"({"id":")").size();
  const std::string pieces(40'000, 'a');
  for (const std::size_t byte_at : {opening, piece - 1, piece, piece + 1, 2 * piece - 1, 2 * piece, opening + 40'000}) {
    expect_found_at(pieces, byte_at - opening);
  }
}

// Strings decoded in place may hold line feeds that the text did not: positions still count the lines as
// written.
TEST(ReadRecord, CountsPositionsOnTheTextAsWritten) {
  expect_refusals<Tag>({
      {R"({"id":"a\nb","x":1})", "unknown field `x`, expected `id` at line 1 column 16"},
      {"{\n\"id\":\"a\\nb\\n\",\n \"x\":1}", "unknown field `x`, expected `id` at line 3 column 4"},
      {R"({"id":"a\n" "b"})", "Missing a comma or '}' after an object member. at line 1 column 13"},
      {R"({"id":"\n\udc00"})", "The surrogate pair in string is invalid. at line 1 column 10"},
      {"{\"id\":\"\\n\"}\n\\n", "trailing characters at line 2 column 1"},
      // The encoding check takes every byte of a sequence before it refuses the sequence where it began.
      {"{\"id\":\"a\xCC\nb\"}", "Invalid encoding in string. at line 1 column 9"},
      {"{\"id\":\"\\n\xF0\n\n\nb\"}", "Invalid encoding in string. at line 1 column 10"},
      // The text ends inside the sequence: decoding in place must not write past its end.
      {"{\"id\":\"a\xF4\x01", "Invalid encoding in string. at line 1 column 9"},
  });
  expect_refusals<Sample>({
      {R"([1,2,"a\n\nb",true,null,[],7])", "trailing characters at line 1 column 28"},
      {R"({"name":"\n","size":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 22"},
  });
}

TEST(ReadRecord, AcceptsMembersInAnyOrder) {
  const auto read = read_both<Sample>(R"({
    "parts": [{"count": 2, "label": "a"}, {"label": "b", "count": 0}],
    "note": "n",
    "enabled": true,
    "name": "client",
    "size": 12,
    "version": 1
  })");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, (Sample{1, 12, "client", true, "n", {{"a", 2}, {"b", 0}}}));
}

TEST(ReadRecord, AcceptsTheArrayFormOfEveryRecord) {
  const std::vector<std::string_view> forms = {
      R"([1,12,"client",true,"n",[["a",2],{"label":"b","count":0}]])",
      R"({"version":1,"size":12,"name":"client","enabled":true,"note":"n","parts":[["a",2],["b",0]]})",
  };
  for (const auto form : forms) {
    SCOPED_TRACE(form);
    const auto read = read_both<Sample>(form);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, (Sample{1, 12, "client", true, "n", {{"a", 2}, {"b", 0}}}));
  }
}

TEST(ReadRecord, KeepsABoundedTextUpToItsCapacity) {
  for (const auto& [text, kept] : std::vector<std::pair<std::string_view, std::string_view>>{
           {R"({"code":""})", ""},
           {R"({"code":"ab\n"})", "ab\n"},
           {R"({"code":"abcd"})", "abcd"},
           {R"({"code":"abcde"})", "abcd"},
           {R"({"code":"\u00e9\u00e9\u00e9"})", "\xC3\xA9\xC3\xA9"},
       }) {
    SCOPED_TRACE(text);
    const auto read = read_both<Code>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->code.view(), kept);
  }
  expect_refusals<Code>({{R"({"code":7})", "invalid type: integer `7`, expected a string at line 1 column 9"}});
}

TEST(ReadRecord, ReadsNullAsAnEmptyOptional) {
  const auto read = read_both<Sample>(R"([1,2,"n",false,null,[]])");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->note, std::nullopt);
}

TEST(ReadRecord, DecodesEscapes) {
  struct Case {
    std::string_view text;
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {R"({"id":"caf\u00e9"})", "café"},
      {R"({"id":"café"})", "café"},
      {R"({"id":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},
      {R"({"id":"a\u0000b"})", std::string("a\0b", 3)},
      {R"({"id":"\"\\\/\b\f\n\r\t"})", "\"\\/\b\f\n\r\t"},
  };
  for (const auto& [text, decoded] : cases) {
    SCOPED_TRACE(text);
    const auto read = read_both<Tag>(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->id, decoded);
  }
}

// Strings are read several bytes at a time where nothing needs decoding: each piece that stops or changes that
// reading, at every place of a string longer than one such step, must read as it does a byte at a time.
TEST(ReadRecord, ReadsEveryPieceAtEveryPlaceOfALongString) {
  const std::vector<std::string_view> pieces = {
      R"(\")",           R"(\\)",       R"(\/)", R"(\b)",    R"(\n)", R"(\t)", R"(\u00e9)",
      R"(\ud83d\ude00)", R"(\udc00)",   R"(\x)", "\\",       "\"",    "\x1f",  "\x01",
      " !#[]~\x7f",      "\\\"\\\\\\n", "\0"sv,  "a\0\0b"sv,
  };
  const std::string filler = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Behind twenty escapes, the decoded string lies far enough behind the literal for a whole block to be put at
  // once.
  std::string escapes;
  for (int count = 0; count < 20; ++count) escapes += R"(\n)";
  for (const std::string& before : {std::string(), escapes}) {
    for (const std::string_view piece : pieces) {
      for (std::size_t place = 0; place <= filler.size(); ++place) {
        const std::string text = R"({"id":")" + before + filler.substr(0, place) + std::string(piece) +
                                 filler.substr(place) + R"("})";
        SCOPED_TRACE(text);
        (void)read_both<Tag>(text);
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::json::test
