/*
 * Wraps the text in a TextStream and parses it iteratively, keeping open brackets on the heap.
 */
#include "json/event_parser.h"

#include "json/parse_stream.h"
#include "json/text_stream.h"

namespace quorvane::json {

Status parse_events(std::string_view text, EventSink& sink) {
  TextStream stream(text);
  return parsing::parse_stream<parsing::iterative>(stream, sink);
}

}  // namespace quorvane::json
