#include "commands/arguments.h"

#include <fmt/format.h>

#include "json/event_parser.h"
#include "json/messages.h"

namespace quorvane::commands {
namespace {

using json::Event;
using json::EventKind;

// Keeps, for each member of the top-level object, how its value begins; nested values are skipped. Anything but
// an object at the top has no members, so every key reads as missing.
class TopLevelMembers final : public json::EventSink {
 public:
  explicit TopLevelMembers(std::unordered_map<std::string, Arguments::Value>& members) : members_(members) {}

  Status accept(Event& event) override {
    const bool opens = event.kind == EventKind::begin_object || event.kind == EventKind::begin_array;
    const bool closes = event.kind == EventKind::end_object || event.kind == EventKind::end_array;
    if (depth_ == 0 && event.kind != EventKind::begin_object) top_is_object_ = false;
    if (depth_ == 1 && top_is_object_) {
      if (event.kind == EventKind::member_name) {
        pending_ = event.text;
      } else if (!closes) {
        members_.insert_or_assign(std::move(pending_), value_of(event));
      }
    }
    if (opens) ++depth_;
    if (closes) --depth_;
    return {};
  }

 private:
  static Arguments::Value value_of(Event& event) {
    using Kind = Arguments::Value::Kind;
    switch (event.kind) {
      case EventKind::null_value: return {Kind::null_value, false, {}};
      case EventKind::boolean: return {Kind::boolean, event.boolean, {}};
      case EventKind::number: return {Kind::number, false, std::string(event.text)};
      case EventKind::string: return {Kind::string, false, std::string(event.text)};
      case EventKind::begin_object: return {Kind::object, false, {}};
      default: return {Kind::array, false, {}};
    }
  }

  std::unordered_map<std::string, Arguments::Value>& members_;
  std::string pending_;
  unsigned depth_ = 0;
  bool top_is_object_ = true;
};

// The value again as an event, so that a mismatch is worded by the JSON reader's own message.
std::string mismatch(const Arguments::Value& value, std::string_view expected) {
  using Kind = Arguments::Value::Kind;
  std::string text = value.text;
  Event event{EventKind::null_value, value.boolean, text};
  switch (value.kind) {
    case Kind::null_value: break;
    case Kind::boolean: event.kind = EventKind::boolean; break;
    case Kind::number: event.kind = EventKind::number; break;
    case Kind::string: event.kind = EventKind::string; break;
    case Kind::object: event.kind = EventKind::begin_object; break;
    case Kind::array: event.kind = EventKind::begin_array; break;
  }
  return json::invalid_type(event, expected);
}

}  // namespace

Arguments::Arguments(std::string_view command, std::string_view args_json) : command_(command) {
  TopLevelMembers reader(members_);
  // The bridge sends what JSON.stringify made of the page's object; text that does not parse has no usable
  // member, and every key then reads as missing.
  if (!json::parse_events(args_json, reader)) members_.clear();
}

Failure Arguments::refusal(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

Result<const Arguments::Value*> Arguments::find(std::string_view key) const {
  const auto member = members_.find(std::string(key));
  if (member == members_.end()) {
    return std::unexpected(refusal(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  return &member->second;
}

Result<std::string> Arguments::string(std::string_view key) const {
  auto value = find(key);
  if (!value) return forward_failure(value);
  if ((*value)->kind != Value::Kind::string) return std::unexpected(refusal(key, mismatch(**value, "a string")));
  return (*value)->text;
}

Result<bool> Arguments::boolean(std::string_view key) const {
  auto value = find(key);
  if (!value) return forward_failure(value);
  if ((*value)->kind != Value::Kind::boolean) return std::unexpected(refusal(key, mismatch(**value, "a boolean")));
  return (*value)->boolean;
}

}  // namespace quorvane::commands
