/*
 * Classifies member types at compile time for the reader and the writer. Text members, the two
 * unsigned widths, optionals, vectors and bounded text are each tested by a variable template. A
 * record's field tuple from record_of yields its member count, its names in declaration order, and
 * whether a string_view sits anywhere inside it.
 */
#pragma once

// What the reader and the writers need to know about the member types, decided at compile time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "json/bounded_text.h"
#include "json/record.h"

namespace quorvane::json::detail {

template <class T>
inline constexpr bool is_optional = false;
template <class V>
inline constexpr bool is_optional<std::optional<V>> = true;

template <class T>
inline constexpr bool is_vector = false;
template <class V>
inline constexpr bool is_vector<std::vector<V>> = true;

template <class T>
inline constexpr bool is_bounded_text = false;
template <std::size_t Capacity>
inline constexpr bool is_bounded_text<BoundedText<Capacity>> = true;

// A member read from and written as a JSON string.
template <class T>
inline constexpr bool is_text_member =
    std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> || is_bounded_text<T>;

// Only these two exact types count. Any other unsigned width reaches the unsupported-type
// static_assert in the reader and the writer.
template <class T>
inline constexpr bool is_unsigned_member = std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>;

template <IsRecord T>
inline constexpr auto record_table = record_of<T>();

template <class F>
struct field_value;
template <class Owner, class Value>
struct field_value<Field<Owner, Value>> {
  using type = Value;
};

// Whether a value of type V holds a std::string_view anywhere in it.
template <class V>
constexpr bool holds_view_in() {
  if constexpr (std::is_same_v<V, std::string_view>) {
    return true;
  } else if constexpr (is_optional<V> || is_vector<V>) {
    // Unwraps one layer through value_type and recurses, so
    // std::vector<std::optional<std::string_view>> reaches string_view and yields true.
    return holds_view_in<typename V::value_type>();
  } else if constexpr (IsRecord<V>) {
    return std::apply(
        [](const auto&... fields) {
          // True when any field's declared Value holds a view. remove_cvref_t strips the const
          // reference from each field so that field_value's specialization matches.
          return (holds_view_in<typename field_value<std::remove_cvref_t<decltype(fields)>>::type>() || ...);
        },
        record_table<V>.fields);
  } else {
    return false;
  }
}

template <class V>
inline constexpr bool holds_view = holds_view_in<V>();

template <IsRecord T>
inline constexpr std::size_t member_count = std::tuple_size_v<decltype(record_table<T>.fields)>;

template <IsRecord T>
inline constexpr auto member_names = std::apply(
    [](const auto&... fields) { return std::array<std::string_view, sizeof...(fields)>{fields.name...}; },
    record_table<T>.fields);

}  // namespace quorvane::json::detail
