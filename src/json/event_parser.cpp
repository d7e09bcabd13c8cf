#include "json/event_parser.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "json/messages.h"
#include "json/rapidjson_includes.h"

namespace quorvane::json {
namespace {

// Iterative, so that a deeply nested document costs heap and never stack; stopped after the root value so that
// what follows it is judged here, with this reader's own message.
constexpr unsigned parse_flags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                 rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;

constexpr std::string_view white_space = " \t\n\r";

// RapidJSON takes a NUL byte for the end of the text. Shown a NUL inside the text as another control byte, the
// parser refuses it where it stands instead of reporting a text that ended early.
struct TextStream : rapidjson::MemoryStream {
  using MemoryStream::MemoryStream;

  Ch Peek() const {
    const Ch byte = MemoryStream::Peek();
    return byte == '\0' && src_ != end_ ? '\x01' : byte;
  }
  Ch Take() {
    const Ch byte = Peek();
    if (src_ != end_) ++src_;
    return byte;
  }
};

std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const auto line = 1 + std::ranges::count(before, '\n');
  const std::size_t line_start = before.rfind('\n') + 1;  // npos + 1 == 0 on the first line
  return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

unsigned utf16_unit(std::string_view hex_digits) {
  unsigned unit = 0;
  for (const char digit : hex_digits) {
    unit = unit * 16 + (digit <= '9' ? unsigned(digit - '0') : unsigned((digit | 0x20) - 'a' + 10));
  }
  return unit;
}

// RapidJSON 1.1 refuses an unpaired high surrogate escape (\ud800) but decodes an unpaired low one (\udc00)
// into bytes that are not UTF-8: 0xED followed by 0xA0..0xBF. Raw surrogate bytes never get that far: the
// encoding check refuses them.
bool holds_decoded_surrogate(std::string_view decoded) {
  for (std::size_t at = decoded.find('\xED'); at != std::string_view::npos; at = decoded.find('\xED', at + 1)) {
    if (at + 1 < decoded.size() && (static_cast<unsigned char>(decoded[at + 1]) & 0xE0) == 0xA0) return true;
  }
  return false;
}

// The offset of the backslash of the first unpaired low surrogate escape in the string literal that starts at
// or after `from`. The parser has already accepted the literal, so every escape in it is complete.
std::size_t unpaired_surrogate_offset(std::string_view text, std::size_t from) {
  std::size_t at = text.find('"', from) + 1;
  while (text[at] != '"') {
    if (text[at] != '\\') {
      ++at;
    } else if (text[at + 1] != 'u') {
      at += 2;
    } else if (const unsigned unit = utf16_unit(text.substr(at + 2, 4)); unit >= 0xDC00 && unit <= 0xDFFF) {
      return at;
    } else {
      at += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;  // a pair takes both escapes
    }
  }
  return at;
}

class Forwarder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Forwarder> {
 public:
  Forwarder(std::string_view text, const TextStream& stream, EventSink& sink)
      : text_(text), stream_(stream), sink_(sink) {}

  // Values and member names end where the stream stands; brackets are reported before the parser takes them.
  bool Null() { return forward(EventKind::null_value, false, stream_.Tell()); }
  bool Bool(bool value) { return forward(EventKind::boolean, value, stream_.Tell()); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    buffer_.assign(text, length);
    return forward(EventKind::number, false, stream_.Tell());
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return forward_string(EventKind::string, text, length);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    return forward_string(EventKind::member_name, text, length);
  }
  bool StartObject() { return forward(EventKind::begin_object, false, stream_.Tell() + 1); }
  bool EndObject(rapidjson::SizeType) { return forward(EventKind::end_object, false, stream_.Tell() + 1); }
  bool StartArray() { return forward(EventKind::begin_array, false, stream_.Tell() + 1); }
  bool EndArray(rapidjson::SizeType) { return forward(EventKind::end_array, false, stream_.Tell() + 1); }

  const std::optional<Failure>& refusal() const { return refusal_; }

 private:
  bool forward_string(EventKind kind, const char* text, rapidjson::SizeType length) {
    buffer_.assign(text, length);
    if (holds_decoded_surrogate(buffer_)) {
      refusal_ = fmt::format("{}{}", rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid),
                             position_of(text_, unpaired_surrogate_offset(text_, last_end_)));
      return false;
    }
    return forward(kind, false, stream_.Tell());
  }

  bool forward(EventKind kind, bool boolean, std::size_t end) {
    Event event{kind, boolean, buffer_};
    if (auto accepted = sink_.accept(event); !accepted) {
      refusal_ = accepted.error() + position_of(text_, end - 1);
      return false;
    }
    last_end_ = end;
    return true;
  }

  std::string_view text_;
  const TextStream& stream_;
  EventSink& sink_;
  std::string buffer_;
  std::size_t last_end_ = 0;
  std::optional<Failure> refusal_;
};

}  // namespace

Status parse_events(std::string_view text, EventSink& sink) {
  TextStream stream(text.data(), text.size());
  Forwarder forwarder(text, stream, sink);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed = reader.Parse<parse_flags>(stream, forwarder);
  if (forwarder.refusal()) return std::unexpected(*forwarder.refusal());
  if (parsed.IsError()) {
    return std::unexpected(
        fmt::format("{}{}", rapidjson::GetParseError_En(parsed.Code()), position_of(text, parsed.Offset())));
  }
  if (const std::size_t rest = text.find_first_not_of(white_space, stream.Tell()); rest != std::string_view::npos) {
    return std::unexpected(trailing_characters() + position_of(text, rest));
  }
  return {};
}

}  // namespace quorvane::json
