#pragma once

// The reader's messages. Their wording ends up inside the launcher's failure texts, which the error classifier
// and the player read, so it is fixed here, in one place.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "json/event_parser.h"
#include "platform/result.h"

namespace quorvane::json {

// "invalid type: <what the event starts>, expected <expected>"
Failure invalid_type(const Event& event, std::string_view expected);

// "invalid type: …, expected struct <record>"
Failure invalid_record_type(const Event& event, std::string_view record);

// An unsigned decimal integer as written (no sign, fraction or exponent) of at most `max`; expected names the
// width ("u32", "u64").
Result<std::uint64_t> read_unsigned(const Event& event, std::uint64_t max, std::string_view expected);

Failure unknown_field(std::string_view name, std::span<const std::string_view> declared);
Failure duplicate_field(std::string_view name);
Failure missing_field(std::string_view name);

// "invalid length <found>, expected struct <record> with <count> elements"
Failure invalid_length(std::size_t found, std::string_view record, std::size_t count);

// A value beyond the last member of a record in array form.
Failure trailing_characters();

// " at line L column C", which follows every message of the reader: where in the text the reading stopped, the
// line and the column both counted from 1, the column in bytes.
std::string at_line_column(std::size_t line, std::size_t column);

}  // namespace quorvane::json
