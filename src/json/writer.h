#pragma once

#include <string>
#include <tuple>
#include <type_traits>

#include "json/json_output.h"
#include "json/record.h"
#include "json/record_traits.h"

namespace quorvane::json {

namespace detail {

template <class V>
void write_value(JsonOutput& out, const V& value) {
  if constexpr (is_text_member<V>) {
    out.string(value);
  } else if constexpr (std::is_same_v<V, bool>) {
    out.boolean(value);
  } else if constexpr (is_unsigned_member<V>) {
    out.number(value);
  } else if constexpr (is_optional<V>) {
    if (value) {
      write_value(out, *value);
    } else {
      out.null();
    }
  } else if constexpr (is_vector<V>) {
    out.begin_array();
    for (const auto& element : value) write_value(out, element);
    out.end_array();
  } else if constexpr (IsRecord<V>) {
    out.begin_object();
    std::apply(
        [&](const auto&... fields) {
          ((out.member(fields.name), write_value(out, value.*fields.member)), ...);
        },
        record_table<V>.fields);
    out.end_object();
  } else {
    static_assert(!sizeof(V), "member type not supported by the JSON writer");
  }
}

template <IsRecord T>
std::string write_with(JsonOutput& out, const T& value) {
  write_value(out, value);
  return out.take();
}

}  // namespace detail

// The record as an object with its members in declaration order, an empty optional as null, without any blank
// or line break: the form of every reply and event payload.
template <IsRecord T>
std::string write_compact(const T& value) {
  return detail::write_with(*compact_output(), value);
}

// The same object indented by two spaces per level, without a final line break (callers that write a file add
// one).
template <IsRecord T>
std::string write_pretty(const T& value) {
  return detail::write_with(*pretty_output(), value);
}

}  // namespace quorvane::json
