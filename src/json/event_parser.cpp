#include "json/event_parser.h"

#include <emmintrin.h>  // SSE2, which every x86-64 processor has
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "json/messages.h"
#include "json/rapidjson_includes.h"

namespace quorvane::json {
namespace {

// Stopped after the root value so that what follows it is judged here, with this reader's own message.
constexpr unsigned bounded_flags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;
// RapidJSON's iterative mode keeps the open brackets on the heap; over a large manifest it takes about a fifth
// longer than the recursive one.
constexpr unsigned any_depth_flags = bounded_flags | rapidjson::kParseIterativeFlag;

constexpr std::string_view white_space = " \t\n\r";

__m128i block_at(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// ASCII is valid UTF-8 throughout, so a text without a byte of 0x80 or above is parsed without checking each
// string's encoding again; any other text is checked byte by byte, with the parser's own messages. A text given up
// to the parser (writable) also has each NUL byte shown as 0x01 in the same pass, as visible_byte shows it, so
// that the NUL ending the std::string alone marks the end. Sixteen bytes at a time, four blocks a step: for a large
// manifest this pass is one of the reader's largest.
template <class Byte>
bool is_ascii(Byte* begin, Byte* end) {
  constexpr bool given_up = !std::is_const_v<Byte>;
  __m128i high_bits = _mm_setzero_si128();
  Byte* at = begin;
  for (; at + 64 <= end; at += 64) {
    const __m128i first = block_at(at), second = block_at(at + 16), third = block_at(at + 32),
                  fourth = block_at(at + 48);
    high_bits = _mm_or_si128(high_bits, _mm_or_si128(_mm_or_si128(first, second), _mm_or_si128(third, fourth)));
    if constexpr (given_up) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i nul = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(first, zero), _mm_cmpeq_epi8(second, zero)),
                                       _mm_or_si128(_mm_cmpeq_epi8(third, zero), _mm_cmpeq_epi8(fourth, zero)));
      if (_mm_movemask_epi8(nul) != 0) std::replace(at, at + 64, '\0', '\x01');
    }
  }
  bool ascii = _mm_movemask_epi8(high_bits) == 0;
  for (; at < end; ++at) {
    ascii = ascii && static_cast<unsigned char>(*at) < 0x80;
    if constexpr (given_up) {
      if (*at == '\0') *at = '\x01';
    }
  }
  return ascii;
}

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
bool is_decoded_low_surrogate(char lead, char next) {
  return lead == '\xED' && (static_cast<unsigned char>(next) & 0xE0) == 0xA0;
}

bool holds_decoded_surrogate(std::string_view decoded) {
  for (std::size_t at = decoded.find('\xED'); at != std::string_view::npos; at = decoded.find('\xED', at + 1)) {
    if (at + 1 < decoded.size() && is_decoded_low_surrogate(decoded[at], decoded[at + 1])) return true;
  }
  return false;
}

// RapidJSON takes a NUL byte for the end of the text. Shown a NUL inside the text as another control byte, the
// parser refuses it where it stands instead of reporting a text that ended early.
char visible_byte(const char* at, const char* end) { return at == end ? '\0' : (*at == '\0' ? '\x01' : *at); }

// A text that stays as it is: strings are decoded into the parser's own stack, and positions are counted on
// the text itself.
class TextStream {
 public:
  using Ch = char;
  explicit TextStream(std::string_view text) : text_(text), at_(text.data()) {}

  bool ascii() const { return is_ascii(text_.data(), text_.data() + text_.size()); }

  Ch Peek() const { return visible_byte(at_, end()); }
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
  std::string position(std::size_t offset) const { return position_of(text_, offset); }

  bool holds_unpaired_surrogate(std::string_view decoded) const { return holds_decoded_surrogate(decoded); }

  // The offset of the backslash of the first unpaired low surrogate escape in the string literal that starts at
  // or after `from`. The parser has already accepted the literal, so every escape in it is complete.
  std::size_t unpaired_surrogate_offset(std::size_t from) const {
    std::size_t at = text_.find('"', from) + 1;
    while (text_[at] != '"') {
      if (text_[at] != '\\') {
        ++at;
      } else if (text_[at + 1] != 'u') {
        at += 2;
      } else if (const unsigned unit = utf16_unit(text_.substr(at + 2, 4)); unit >= 0xDC00 && unit <= 0xDFFF) {
        return at;
      } else {
        at += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;  // a pair takes both escapes
      }
    }
    return at;
  }

 private:
  const char* end() const { return text_.data() + text_.size(); }

  std::string_view text_;
  const char* at_;
};

// Sixteen bytes of a string literal, and which of them end a run of plain bytes: a quote, a backslash or a
// control byte (the NUL that ends every std::string among them), one bit per byte, the first byte's lowest.
// Sixteen at a time, because most runs of a large escaped payload then end in the block where they begin, where
// the branch that leaves the scan is predicted well.
struct PlainBlock {
  __m128i bytes;
  unsigned run_ends;
};

PlainBlock plain_block_at(const char* at) {
  const __m128i bytes = block_at(at);
  const __m128i last_control = _mm_set1_epi8(0x1f);
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, last_control), last_control);
  const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
  return {bytes, static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))))};
}

bool is_plain(char byte) { return static_cast<unsigned char>(byte) >= 0x20 && byte != '"' && byte != '\\'; }

// What a backslash followed by letter stands for in a JSON string, or NUL when that is not a one-letter escape.
char one_letter_escape(char letter) {
  switch (letter) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return '\0';
  }
}

// A text given up to the parser: each string is decoded over its own literal (RapidJSON's in-situ parsing), so a
// large string is never copied on its way through the parser. What was read is overwritten behind the reader,
// so the lines it passed are noted as it goes. Bytes outside string literals are never written, and a literal
// never spans a line.
class InPlaceStream {
 public:
  using Ch = char;
  explicit InPlaceStream(std::span<char> text)
      : begin_(text.data()),
        at_(begin_),
        end_(begin_ + text.size()),
        ascii_(is_ascii(begin_, end_)) {}

  Ch Peek() const { return *at_; }
  Ch Take() {
    const Ch byte = *at_;
    if (at_ == end_) return byte;
    if (byte == '\n') {
      ++line_;
      line_starts_[line_ % line_starts_.size()] = Tell() + 1;
    }
    ++at_;
    return byte;
  }
  std::size_t Tell() const { return static_cast<std::size_t>(at_ - begin_); }
  Ch* PutBegin() {
    unpaired_surrogate_ = std::string_view::npos;
    last_put_ = '\0';
    return put_at_ = at_;
  }
  void Put(Ch byte) {
    // Put as soon as its escape (\uDC00: six bytes) was read.
    if (is_decoded_low_surrogate(last_put_, byte) && unpaired_surrogate_ == std::string_view::npos) {
      unpaired_surrogate_ = Tell() - 6;
    }
    last_put_ = byte;
    // Each byte is put after the bytes it came from were taken, so it lands behind the reader; only at the end
    // of the text, where taking no longer advances, would it catch up, in a string that is refused anyway.
    if (put_at_ == at_) return;
    *put_at_++ = byte;
  }
  void Flush() {}
  std::size_t PutEnd(Ch* begin) { return static_cast<std::size_t>(put_at_ - begin); }

  // Takes the plain bytes and one-letter escapes ahead of the reader inside a string, putting what they stand
  // for, and stops before anything else (a \u escape, the closing quote, a byte the parser refuses), which the
  // parser then takes as usual. Called only for an ASCII text: no byte put here can complete a decoded
  // surrogate, and none taken is a line end.
  void take_plain_run() {
    char* from = at_;
    char* to = put_at_;
    for (;;) {
      move_plain_run(from, to);
      const char decoded = from[0] == '\\' && from + 1 < end_ ? one_letter_escape(from[1]) : '\0';
      if (decoded == '\0') break;
      *to++ = decoded;
      from += 2;
    }
    if (to != put_at_) last_put_ = to[-1];
    at_ = from;
    put_at_ = to;
  }

  bool ascii() const { return ascii_; }

  // Only what lies ahead of the reader is still as it was.
  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  // offset: ahead of the reader, or behind it by no more than the few bytes of one UTF-8 sequence (the furthest
  // back the parser reports), which may hold line ends.
  std::string position(std::size_t offset) const {
    std::size_t line = line_;
    while (line > 1 && line_ - line + 1 < line_starts_.size() && offset < start_of(line)) --line;
    std::size_t line_start = start_of(line);
    for (std::size_t at = Tell(); at < offset && begin_ + at < end_; ++at) {
      if (begin_[at] == '\n') {
        ++line;
        line_start = at + 1;
      }
    }
    return fmt::format(" at line {} column {}", line, offset - line_start + 1);
  }
  // Noted while the string was put, so that no decoded string is searched again.
  bool holds_unpaired_surrogate(std::string_view) const { return unpaired_surrogate_ != std::string_view::npos; }
  std::size_t unpaired_surrogate_offset(std::size_t) const { return unpaired_surrogate_; }

 private:
  // Moves the plain bytes at `from` to `to`, which is `from` itself or lies before it, up to the first byte that
  // is not plain, and leaves both after them.
  void move_plain_run(char*& from, char*& to) const {
    for (; from + 16 <= end_; from += 16, to += 16) {
      const PlainBlock block = plain_block_at(from);
      const auto length = block.run_ends == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(block.run_ends));
      if (from - to >= 16) {
        // The whole block lands in the part of the literal already read: its bytes past the run are put over by
        // what comes next, or left behind with the rest of the literal.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block.bytes);
      } else if (to != from) {
        std::memmove(to, from, length);
      }
      if (length < 16) {
        from += length;
        to += length;
        return;
      }
    }
    for (; from < end_ && is_plain(*from); ++from, ++to) *to = *from;
  }

  char* begin_;
  char* at_;
  char* end_;
  char* put_at_ = nullptr;
  std::size_t start_of(std::size_t line) const { return line_starts_[line % line_starts_.size()]; }

  std::size_t line_ = 1;
  // Where the reader's line and the three before it began, each at its line number modulo 4.
  std::array<std::size_t, 4> line_starts_{};
  std::size_t unpaired_surrogate_ = std::string_view::npos;
  char last_put_ = '\0';
  bool ascii_;
};

}  // namespace
}  // namespace quorvane::json

// RapidJSON decodes a string a byte at a time, unless its reader has a way to move a whole run of plain bytes for
// the stream at hand; it has one only for its own streams. This gives it one for ours: the payload of a signed
// document is a single string of several megabytes.
template <>
template <>
inline void rapidjson::Reader::ScanCopyUnescapedString(quorvane::json::InPlaceStream& in,
                                                       quorvane::json::InPlaceStream&) {
  in.take_plain_run();
}

namespace quorvane::json {
namespace {

template <class Stream, unsigned flags>
class Forwarder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Forwarder<Stream, flags>> {
 public:
  Forwarder(const Stream& stream, EventSink& sink) : stream_(stream), sink_(sink) {}

  // Values and member names end where the stream stands. The iterative parser reports a bracket before it takes
  // it, the recursive one after.
  bool Null() { return forward(EventKind::null_value, false, stream_.Tell()); }
  bool Bool(bool value) { return forward(EventKind::boolean, value, stream_.Tell()); }
  // Taken from the text, which an in-place parse never writes outside strings: its own copy of the digits
  // would point elsewhere.
  bool RawNumber(const char*, rapidjson::SizeType length, bool) {
    return forward(EventKind::number, false, stream_.Tell(), stream_.text().substr(stream_.Tell() - length, length));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return forward_string(EventKind::string, text, length);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    return forward_string(EventKind::member_name, text, length);
  }
  bool StartObject() { return forward(EventKind::begin_object, false, bracket_end()); }
  bool EndObject(rapidjson::SizeType) { return forward(EventKind::end_object, false, bracket_end()); }
  bool StartArray() { return forward(EventKind::begin_array, false, bracket_end()); }
  bool EndArray(rapidjson::SizeType) { return forward(EventKind::end_array, false, bracket_end()); }

  const std::optional<Failure>& refusal() const { return refusal_; }

 private:
  std::size_t bracket_end() const { return stream_.Tell() + ((flags & rapidjson::kParseIterativeFlag) != 0 ? 1 : 0); }

  // The text lies where the parser decoded it: in place, or on the parser's own stack.
  bool forward_string(EventKind kind, const char* text, rapidjson::SizeType length) {
    const std::string_view decoded(text, length);
    if (stream_.holds_unpaired_surrogate(decoded)) {
      refusal_ = fmt::format("{}{}", rapidjson::GetParseError_En(rapidjson::kParseErrorStringUnicodeSurrogateInvalid),
                             stream_.position(stream_.unpaired_surrogate_offset(last_end_)));
      return false;
    }
    return forward(kind, false, stream_.Tell(), decoded);
  }

  bool forward(EventKind kind, bool boolean, std::size_t end, std::string_view text = {}) {
    Event event{kind, boolean, text};
    if (auto accepted = sink_.accept(event); !accepted) {
      refusal_ = accepted.error() + stream_.position(end - 1);
      return false;
    }
    last_end_ = end;
    return true;
  }

  const Stream& stream_;
  EventSink& sink_;
  std::size_t last_end_ = 0;
  std::optional<Failure> refusal_;
};

template <unsigned flags, class Stream>
Status parse_stream(Stream& stream, EventSink& sink) {
  Forwarder<Stream, flags> forwarder(stream, sink);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      stream.ascii() ? reader.Parse<flags>(stream, forwarder)
                     : reader.Parse<flags | rapidjson::kParseValidateEncodingFlag>(stream, forwarder);
  if (forwarder.refusal()) return std::unexpected(*forwarder.refusal());
  if (parsed.IsError()) {
    return std::unexpected(
        fmt::format("{}{}", rapidjson::GetParseError_En(parsed.Code()), stream.position(parsed.Offset())));
  }
  const std::string_view text = stream.text();
  if (const std::size_t rest = text.find_first_not_of(white_space, stream.Tell()); rest != std::string_view::npos) {
    return std::unexpected(trailing_characters() + stream.position(rest));
  }
  return {};
}

}  // namespace

Status parse_events(std::string_view text, EventSink& sink, Nesting nesting) {
  TextStream stream(text);
  return nesting == Nesting::bounded_by_sink ? parse_stream<bounded_flags>(stream, sink)
                                             : parse_stream<any_depth_flags>(stream, sink);
}

Status parse_events_in_place(std::span<char> text, EventSink& sink) {
  InPlaceStream stream(text);
  return parse_stream<bounded_flags | rapidjson::kParseInsituFlag>(stream, sink);
}

}  // namespace quorvane::json
