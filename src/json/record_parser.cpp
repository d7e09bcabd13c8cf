/*
 * Backs the record reader with RapidJSON's recursive mode, either over a read-only TextStream or,
 * with in-situ parsing, over an InPlaceStream that decodes strings into the text itself.
 */
#include "json/record_parser.h"

#include "json/in_place_stream.h"
#include "json/parse_stream.h"
#include "json/text_stream.h"

namespace quorvane::json {

Status RecordParser::parse(std::string_view text, EventSink& sink) {
  TextStream stream(text);
  return parsing::parse_stream<parsing::recursive>(stream, sink);
}

Status RecordParser::parse_in_place(std::span<char> text, EventSink& sink) {
  InPlaceStream stream(text);
  return parsing::parse_stream<parsing::recursive | rapidjson::kParseInsituFlag>(stream, sink);
}

}  // namespace quorvane::json
