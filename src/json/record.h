#pragma once

// How a plain struct declares its JSON members, once, for both the strict reader and the writers.
//
//   struct FileEntry { std::string path; std::uint64_t size{}; std::string sha256; };
//   constexpr auto json_record(std::type_identity<FileEntry>) {
//     return json::record<FileEntry>("FileEntry", json::field("path", &FileEntry::path),
//                                    json::field("size", &FileEntry::size),
//                                    json::field("sha256", &FileEntry::sha256));
//   }
//
// json_record is found by argument-dependent lookup, so it lives beside the struct. The declaration order
// is the order of the array form, of the written members and of the reader's messages.

#include <string_view>
#include <tuple>
#include <type_traits>

namespace quorvane::json {

template <class Owner, class Value>
struct Field {
  std::string_view name;
  Value Owner::*member;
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
