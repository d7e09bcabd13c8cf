/*
 * Declares the small structs that the JSON writer and reader tests serialize. Each struct has a
 * json_record overload, selected through std::type_identity so that no value is needed. The
 * overload gives the record's name and its fields as name and member-pointer pairs. Defaulted
 * equality lets a test compare a value read back with the one that was written.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "json/bounded_text.h"
#include "json/record.h"

namespace quorvane::json::test {

struct Part {
  std::string label;
  std::uint32_t count{};

  bool operator==(const Part&) const = default;
};

constexpr auto json_record(std::type_identity<Part>) {
  // Fields are listed in the same order as the keys in the writer tests' expected texts.
  return record<Part>("Part", field("label", &Part::label), field("count", &Part::count));
}

struct Sample {
  std::uint32_t version{};
  std::uint64_t size{};
  std::string name;
  bool enabled{};
  std::optional<std::string> note;
  std::vector<Part> parts;

  bool operator==(const Sample&) const = default;
};

// Sample covers unsigned numbers of two widths, a string, a bool, an optional and a nested array
// of records.
constexpr auto json_record(std::type_identity<Sample>) {
  return record<Sample>("Sample", field("version", &Sample::version), field("size", &Sample::size),
                        field("name", &Sample::name), field("enabled", &Sample::enabled),
                        field("note", &Sample::note), field("parts", &Sample::parts));
}

struct Tag {
  std::string id;

  bool operator==(const Tag&) const = default;
};

constexpr auto json_record(std::type_identity<Tag>) { return record<Tag>("Tag", field("id", &Tag::id)); }

struct Code {
  // Code holds a BoundedText instead of a std::string, so the writer's escaping is also checked on
  // that type.
  BoundedText<4> code;

  bool operator==(const Code&) const = default;
};

constexpr auto json_record(std::type_identity<Code>) { return record<Code>("Code", field("code", &Code::code)); }

}  // namespace quorvane::json::test
