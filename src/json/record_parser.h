#pragma once

#include <span>
#include <string_view>

#include "json/event_parser.h"
#include "json/record.h"
#include "platform/result.h"

namespace quorvane::json {

// The parser's faster mode, for the record reader alone: it takes a stack frame for each array or object it
// enters. A record refuses every opening bracket it did not declare before the parser enters it (the sink is told
// of the bracket first), so the depth never passes the record's own; a sink that takes values of any depth would
// let a deep document run the parser off its stack, and goes through parse_events.
//
// The events, positions and failures are parse_events' own but for one message: a document whose first byte
// begins no value reads "Invalid value." where parse_events says "The document is empty.".
class RecordParser {
  template <IsRecord T>
  friend Result<T> read_record(std::string_view text);
  template <IsRecord T>
  friend Result<T> read_record_in_place(std::span<char> text);

  static Status parse(std::string_view text, EventSink& sink);
  // For a text that is no longer needed: its strings are decoded where they stand, so that none is copied on its
  // way through the parser, and the text is left overwritten. The byte after the text must be NUL, as a
  // std::string's is.
  static Status parse_in_place(std::span<char> text, EventSink& sink);
};

}  // namespace quorvane::json
