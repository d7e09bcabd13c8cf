#pragma once

#include <string_view>

#include "platform/result.h"

namespace quorvane::json {

enum class EventKind { null_value, boolean, number, string, member_name, begin_object, end_object, begin_array, end_array };

// One step through a document, in text order. `text` holds a number exactly as written, a decoded string or a
// decoded member name; it is valid only while the receiver is told of the event, and the receiver copies what it
// keeps.
struct Event {
  EventKind kind;
  bool boolean;
  std::string_view text;
};

class EventSink {
 public:
  // A refusal carries the message without its position; the reading stops at the refused event.
  virtual Status accept(Event& event) = 0;

 protected:
  ~EventSink() = default;
};

// Parses text as one JSON value, followed by nothing but white space, passing each of its events to sink as it
// goes; the first refusal or syntax error ends the parse. A failure reads "<message> at line L column C": the
// line and column (both from 1, the column counted in bytes) of the byte where the reader stood: the last byte
// of a refused event (a member name's closing quote, a number's last digit, an opening or closing bracket),
// the byte that broke the syntax (one past the end when the text stops short), or the first byte after the
// value that is not white space ("trailing characters"). Any depth of nesting is read: the parser keeps its open
// brackets on the heap.
Status parse_events(std::string_view text, EventSink& sink);

}  // namespace quorvane::json
