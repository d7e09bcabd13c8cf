#pragma once

#include <string_view>
#include <utility>

#include "json/event_parser.h"
#include "json/record.h"
#include "json/record_reader.h"
#include "platform/result.h"

namespace quorvane::json {

// Reads exactly one value of type T from text, strictly: every record holds exactly its declared members
// (object form, any order) or exactly their values in declaration order (array form). Supported member types:
// std::string, std::uint32_t, std::uint64_t, bool, std::optional<V> (null), std::vector<V>, and records.
// On failure the text is the reader's message followed by " at line L column C" (see parse_events for where
// that points).
template <IsRecord T>
Result<T> read_record(std::string_view text) {
  detail::RecordSink<T> sink;
  if (auto parsed = parse_events(text, sink); !parsed) return std::unexpected(std::move(parsed.error()));
  return sink.take();
}

}  // namespace quorvane::json
