#include "json/byte_blocks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::json::test {
namespace {

// Both versions of every scan, each held to the answers written here: the SSE2 one is what runs on this
// machine, the other what runs on a processor without SSE2.
struct Scans {
  std::string_view name;
  bool (*is_ascii)(std::string_view text);
  void (*replace_nul_bytes)(std::span<char> text, char replacement);
  std::size_t (*plain_prefix)(const char* at);
};

const std::vector<Scans>& every_version() {
  static const std::vector<Scans> versions = {
      {"scalar", &byte_blocks::scalar::is_ascii, &byte_blocks::scalar::replace_nul_bytes,
       &byte_blocks::scalar::plain_prefix},
#if defined(__SSE2__)
      {"sse2", &byte_blocks::sse2::is_ascii, &byte_blocks::sse2::replace_nul_bytes, &byte_blocks::sse2::plain_prefix},
#endif
  };
  return versions;
}

// Longer than two steps of four blocks, so that every length and place meets every part of each scan: the steps,
// the words after them and the bytes after the last whole word.
constexpr std::size_t longest = 150;

bool ends_a_plain_run(unsigned char byte) { return byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\'; }

TEST(ByteBlocks, TellsATextIsAsciiWhateverItsLengthAndWhereverItsFirstHighByteLies) {
  std::string ascii;  // each ASCII value in turn, NUL and 0x7F among them
  for (std::size_t at = 0; at < longest; ++at) ascii += static_cast<char>(at % 0x80);
  for (const Scans& scans : every_version()) {
    SCOPED_TRACE(scans.name);
    for (std::size_t length = 0; length <= longest; ++length) {
      SCOPED_TRACE(length);
      const std::string_view text = std::string_view(ascii).substr(0, length);
      EXPECT_TRUE(scans.is_ascii(text));
      for (std::size_t place = 0; place < length; ++place) {
        for (const char high : {'\x80', '\xC3', '\xFF'}) {
          std::string with_high(text);
          with_high[place] = high;
          EXPECT_FALSE(scans.is_ascii(with_high)) << "at " << place;
        }
      }
    }
  }
}

TEST(ByteBlocks, ReplacesEveryNulByteAndNothingElseOrBeyond) {
  for (const Scans& scans : every_version()) {
    SCOPED_TRACE(scans.name);
    for (std::size_t length = 0; length <= longest; ++length) {
      for (std::size_t first = 0; first < length; ++first) {
        // One NUL byte, then a second one at every place after it.
        for (std::size_t second = first; second < length; ++second) {
          std::string text(length, 'a');
          text[first] = text[second] = '\0';
          std::string expected(length, 'a');
          expected[first] = expected[second] = '\x01';
          scans.replace_nul_bytes({text.data(), length}, '\x01');
          ASSERT_EQ(text, expected) << "length " << length << ", NUL at " << first << " and " << second;
          // The NUL that ends the std::string lies outside the text.
          ASSERT_EQ(text.c_str()[length], '\0');
        }
      }
    }
  }
}

TEST(ByteBlocks, FindsTheFirstByteThatEndsAPlainRunAtEveryPlaceOfABlock) {
  const std::string plain(byte_blocks::block_size, 'a');
  for (const Scans& scans : every_version()) {
    SCOPED_TRACE(scans.name);
    EXPECT_EQ(scans.plain_prefix(plain.data()), byte_blocks::block_size);
    for (unsigned value = 0; value <= 0xFF; ++value) {
      const char byte = static_cast<char>(value);
      EXPECT_EQ(byte_blocks::is_plain(byte), !ends_a_plain_run(value)) << value;
      for (std::size_t place = 0; place < byte_blocks::block_size; ++place) {
        std::string block = plain;
        block[place] = byte;
        EXPECT_EQ(scans.plain_prefix(block.data()), ends_a_plain_run(value) ? place : byte_blocks::block_size)
            << "byte " << value << " at " << place;
      }
    }
    // Of two bytes that end a run, of any kinds, the first wins: in the same word, in two words or two halves.
    const std::string_view run_ends = std::string_view("\0\x1f\"\\\x80\xFF", 6);
    for (const char first : run_ends) {
      for (const char second : run_ends) {
        for (std::size_t at = 0; at < byte_blocks::block_size; ++at) {
          for (std::size_t later = at + 1; later < byte_blocks::block_size; ++later) {
            std::string block = plain;
            block[at] = first;
            block[later] = second;
            EXPECT_EQ(scans.plain_prefix(block.data()), at) << int(first) << " at " << at << ", " << int(second)
                                                              << " at " << later;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvane::json::test
