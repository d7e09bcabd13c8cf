#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/byte_blocks.h"
#include "json/rapidjson_quirks.h"

namespace quorvane::json {

// A text that stays as it is, read by RapidJSON: strings are decoded into the parser's own stack, and positions
// are counted on the text itself.
class TextStream {
 public:
  using Ch = char;
  explicit TextStream(std::string_view text) : text_(text), at_(text.data()) {}

  // ASCII is valid UTF-8 throughout, so a text without a byte of 0x80 or above is parsed without checking each
  // string's encoding again.
  bool ascii() const { return byte_blocks::is_ascii(text_); }

  Ch Peek() const { return at_ == end() ? '\0' : (*at_ == '\0' ? nul_shown_as : *at_); }
  Ch Take() {
    const Ch byte = Peek();
    if (at_ != end()) ++at_;
    return byte;
  }
  std::size_t Tell() const { return static_cast<std::size_t>(at_ - text_.data()); }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }

  std::string_view text() const { return text_; }
  std::string position(std::size_t offset) const;

  bool holds_unpaired_surrogate(std::string_view decoded) const { return holds_decoded_surrogate(decoded); }
  // The offset of the backslash of the first unpaired low surrogate escape in the string literal that starts at
  // or after `from`. The parser has already accepted the literal, so every escape in it is complete.
  std::size_t unpaired_surrogate_offset(std::size_t from) const;

 private:
  const char* end() const { return text_.data() + text_.size(); }

  std::string_view text_;
  const char* at_;
};

}  // namespace quorvane::json
