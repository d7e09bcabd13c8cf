#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "json/record.h"
#include "json/record_parser.h"
#include "json/record_reader.h"
#include "platform/result.h"

namespace quorvane::json {

// Reads exactly one value of type T from text, strictly: every record holds exactly its declared members
// (object form, any order) or exactly their values in declaration order (array form). Supported member types:
// std::string, BoundedText, std::string_view (read in place only), std::uint32_t, std::uint64_t, bool,
// std::optional<V> (null), std::vector<V>, and records.
// On failure the text is the reader's message followed by " at line L column C" (see parse_events for where
// that points).
template <IsRecord T>
Result<T> read_record(std::string_view text) {
  static_assert(!detail::holds_view<T>, "a record holding views of its text can only be read in place");
  detail::RecordSink<T> sink;
  return detail::take_record(sink, RecordParser::parse(text, sink));
}

// read_record for a text that is no longer needed: it is read in place and left overwritten (see
// RecordParser::parse_in_place), which spares a copy of each string on its way through the parser. A
// std::string_view member is then a view of its decoded string where it stands in the text, valid as long as the
// text is.
template <IsRecord T>
Result<T> read_record_in_place(std::span<char> text) {
  detail::RecordSink<T> sink;
  return detail::take_record(sink, RecordParser::parse_in_place(text, sink));
}

}  // namespace quorvane::json
