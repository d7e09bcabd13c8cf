#include "json/messages.h"

#include <charconv>

#include <fmt/format.h>

namespace quorvane::json {
namespace {

bool is_floating_point(std::string_view number) { return number.find_first_of(".eE") != std::string_view::npos; }

// The string between double quotes, its quotes, backslashes and control bytes escaped, so that the message
// stays one readable line whatever the document holds.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char byte : text) {
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(byte) < 0x20 || byte == '\x7F') {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(byte));
        } else {
          out += byte;
        }
    }
  }
  return out + '"';
}

// Names what the event starts. Member names and closing brackets never start a value; they share the wording
// of their kind so that every event has one.
std::string found(const Event& event) {
  switch (event.kind) {
    case EventKind::null_value: return "null";
    case EventKind::boolean: return fmt::format("boolean `{}`", event.boolean);
    case EventKind::number:
      return fmt::format("{} `{}`", is_floating_point(event.text) ? "floating point" : "integer", event.text);
    case EventKind::string:
    case EventKind::member_name: return "string " + quoted(event.text);
    case EventKind::begin_object:
    case EventKind::end_object: return "map";
    case EventKind::begin_array:
    case EventKind::end_array: return "sequence";
  }
  return {};
}

}  // namespace

Failure invalid_type(const Event& event, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found(event), expected);
}

Failure invalid_record_type(const Event& event, std::string_view record) {
  return invalid_type(event, fmt::format("struct {}", record));
}

Result<std::uint64_t> read_unsigned(const Event& event, std::uint64_t max, std::string_view expected) {
  if (event.kind != EventKind::number) return std::unexpected(invalid_type(event, expected));
  // from_chars refuses the minus sign of an unsigned type and reports values past 64 bits; a number it reads
  // whole holds digits only, so the usual case is settled without looking for a fraction or an exponent.
  std::uint64_t value = 0;
  const char* const end = event.text.data() + event.text.size();
  const auto [stop, error] = std::from_chars(event.text.data(), end, value);
  if (error == std::errc{} && stop == end && value <= max) return value;
  if (is_floating_point(event.text)) return std::unexpected(invalid_type(event, expected));
  return std::unexpected(fmt::format("invalid value: {}, expected {}", found(event), expected));
}

Failure unknown_field(std::string_view name, std::span<const std::string_view> declared) {
  if (declared.size() == 1) return fmt::format("unknown field `{}`, expected `{}`", name, declared.front());
  return fmt::format("unknown field `{}`, expected one of `{}`", name, fmt::join(declared, "`, `"));
}

Failure duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

Failure missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }

Failure invalid_length(std::size_t found, std::string_view record, std::size_t count) {
  return fmt::format("invalid length {}, expected struct {} with {} element{}", found, record, count,
                     count == 1 ? "" : "s");
}

Failure trailing_characters() { return "trailing characters"; }

std::string at_line_column(std::size_t line, std::size_t column) {
  return fmt::format(" at line {} column {}", line, column);
}

}  // namespace quorvane::json
