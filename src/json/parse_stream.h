#pragma once

// RapidJSON's reader driven over one of the reader's streams (TextStream, InPlaceStream), its handler calls passed
// on as events, every failure given its position.

#include <fmt/format.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/event_parser.h"
#include "json/messages.h"
#include "json/rapidjson_includes.h"
#include "platform/result.h"

namespace quorvane::json::parsing {

// Stopped after the root value so that what follows it is judged here, with this reader's own message. Recursive:
// the parser takes a stack frame for each array or object it enters, which only a sink that bounds the nesting
// may allow.
inline constexpr unsigned recursive = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;
// The open brackets kept on the heap, for any depth; over a large manifest this takes about a fifth longer.
inline constexpr unsigned iterative = recursive | rapidjson::kParseIterativeFlag;

inline Failure parser_failure(rapidjson::ParseErrorCode code, const std::string& position) {
  return fmt::format("{}{}", rapidjson::GetParseError_En(code), position);
}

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
      refusal_ = parser_failure(rapidjson::kParseErrorStringUnicodeSurrogateInvalid,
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

// See parse_events for what a failure reads.
template <unsigned flags, class Stream>
Status parse_stream(Stream& stream, EventSink& sink) {
  Forwarder<Stream, flags> forwarder(stream, sink);
  rapidjson::Reader reader;
  const rapidjson::ParseResult parsed =
      stream.ascii() ? reader.Parse<flags>(stream, forwarder)
                     : reader.Parse<flags | rapidjson::kParseValidateEncodingFlag>(stream, forwarder);
  if (forwarder.refusal()) return std::unexpected(*forwarder.refusal());
  if (parsed.IsError()) return std::unexpected(parser_failure(parsed.Code(), stream.position(parsed.Offset())));
  constexpr std::string_view white_space = " \t\n\r";
  const std::string_view text = stream.text();
  if (const std::size_t rest = text.find_first_not_of(white_space, stream.Tell()); rest != std::string_view::npos) {
    return std::unexpected(trailing_characters() + stream.position(rest));
  }
  return {};
}

}  // namespace quorvane::json::parsing
