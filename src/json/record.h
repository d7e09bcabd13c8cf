#pragma once

// How a plain struct declares its JSON members, once, for both the strict reader and the writers.
//
//   struct Download { std::string url; std::uint64_t size{}; std::string label; };
//   constexpr auto json_record(std::type_identity<Download>) {
//     return json::record<Download>("Download", json::field("url", &Download::url),
//                                   json::field("size", &Download::size),
//                                   json::field("label", &Download::label));
//   }
//
// json_record is found by argument-dependent lookup, so it lives beside the struct. The declaration order
// is the order of the array form, of the written members and of the reader's messages.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace quorvane::json {

template <class Owner, class Value>
struct Field {
  std::string_view name;
  Value Owner::*member;
  // A list may name a count member that, read before it, announces its length: the reader makes room for that
  // many elements at once, but never for more than most_reserved, since the count is the sender's word.
  std::uint64_t Owner::*announced_length = nullptr;
  std::size_t most_reserved = 0;
};

template <class Owner, class... Values>
struct Record {
  std::string_view name;
  std::tuple<Field<Owner, Values>...> fields;
};

template <class Owner, class Value>
constexpr Field<Owner, Value> field(std::string_view name, Value Owner::*member) {
  return {name, member};
}

template <class Owner, class Element>
constexpr Field<Owner, std::vector<Element>> list_field(std::string_view name, std::vector<Element> Owner::*member,
                                                        std::uint64_t Owner::*announced_length,
                                                        std::size_t most_reserved) {
  return {name, member, announced_length, most_reserved};
}

template <class Owner, class... Values>
constexpr Record<Owner, Values...> record(std::string_view name, Field<Owner, Values>... fields) {
  return {name, std::tuple<Field<Owner, Values>...>{fields...}};
}

template <class T>
concept IsRecord = requires { json_record(std::type_identity<T>{}); };

template <IsRecord T>
constexpr auto record_of() {
  return json_record(std::type_identity<T>{});
}

}  // namespace quorvane::json
