#pragma once

// How the strict reader fills typed values from the parser's events. Nothing here recurses over the document:
// each open array or object is one Frame on a heap stack, and a function template only calls those of the
// member types it declares, so nesting depth costs memory, never call stack.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/event_parser.h"
#include "json/messages.h"
#include "json/record.h"
#include "json/record_traits.h"
#include "platform/result.h"

namespace quorvane::json::detail {

// Calls visit with the field declared at `index`.
template <IsRecord T, class Visit>
Status with_field(std::size_t index, Visit&& visit) {
  return std::apply(
      [&](const auto&... fields) {
        Status status;
        std::size_t position = 0;
        const auto visit_if_at_index = [&](const auto& field) {
          if (position++ == index) status = visit(field);
        };
        (visit_if_at_index(fields), ...);
        return status;
      },
      record_table<T>.fields);
}

// An array or object being read.
struct Frame;
using Frames = std::vector<Frame>;

struct Frame {
  static constexpr std::size_t no_member = std::numeric_limits<std::size_t>::max();

  Status (*step)(Frame& frame, Event& event, Frames& frames);
  void* target;
  std::size_t values_taken = 0;      // array form of a record
  std::size_t awaiting = no_member;  // object form: the member whose value comes next
  std::uint64_t members_seen = 0;    // object form: one bit per member, in declaration order
};

template <class V>
Status begin_value(V& target, Event& event, Frames& frames);

// The first event of a member's value; a list announced by a count member read before it gets its room at once.
template <IsRecord T, class F>
Status begin_member(T& owner, const F& field, Event& event, Frames& frames) {
  auto& value = owner.*field.member;
  if constexpr (is_vector<std::remove_cvref_t<decltype(value)>>) {
    if (field.announced_length != nullptr && event.kind == EventKind::begin_array) {
      value.reserve(
          static_cast<std::size_t>(std::min<std::uint64_t>(owner.*field.announced_length, field.most_reserved)));
    }
  }
  return begin_value(value, event, frames);
}

template <class V>
Status step_sequence(Frame& frame, Event& event, Frames& frames) {
  if (event.kind == EventKind::end_array) {
    frames.pop_back();
    return {};
  }
  return begin_value(static_cast<V*>(frame.target)->emplace_back(), event, frames);
}

// Member names are short: compared byte by byte, after their length and first byte, they cost less than a call
// to memcmp, and every member of every entry of a large list is looked up.
inline bool is_member_name(std::string_view declared, std::string_view given) {
  if (declared.size() != given.size() || (!given.empty() && declared[0] != given[0])) return false;
  for (std::size_t at = 1; at < given.size(); ++at) {
    if (declared[at] != given[at]) return false;
  }
  return true;
}

template <IsRecord T>
Status step_object(Frame& frame, Event& event, Frames& frames) {
  T& target = *static_cast<T*>(frame.target);
  if (frame.awaiting != Frame::no_member) {
    return with_field<T>(std::exchange(frame.awaiting, Frame::no_member),
                         [&](const auto& field) { return begin_member(target, field, event, frames); });
  }
  constexpr auto& names = member_names<T>;
  if (event.kind == EventKind::member_name) {
    std::size_t index = 0;
    while (index < names.size() && !is_member_name(names[index], event.text)) ++index;
    if (index == names.size()) return std::unexpected(unknown_field(event.text, names));
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((frame.members_seen & bit) != 0) return std::unexpected(duplicate_field(event.text));
    frame.members_seen |= bit;
    frame.awaiting = index;
    return {};
  }
  for (std::size_t index = 0; index < names.size(); ++index) {
    if ((frame.members_seen & (std::uint64_t{1} << index)) == 0) return std::unexpected(missing_field(names[index]));
  }
  frames.pop_back();
  return {};
}

template <IsRecord T>
Status step_array_form(Frame& frame, Event& event, Frames& frames) {
  constexpr std::size_t count = member_count<T>;
  if (event.kind == EventKind::end_array) {
    if (frame.values_taken < count) {
      return std::unexpected(invalid_length(frame.values_taken, record_table<T>.name, count));
    }
    frames.pop_back();
    return {};
  }
  if (frame.values_taken == count) return std::unexpected(trailing_characters());
  T& target = *static_cast<T*>(frame.target);
  return with_field<T>(frame.values_taken++,
                       [&](const auto& field) { return begin_member(target, field, event, frames); });
}

// Takes the first event of a value of type V: a scalar is stored at once, an array or object pushes the frame
// that takes the rest of it.
template <class V>
Status begin_value(V& target, Event& event, Frames& frames) {
  if constexpr (is_text_member<V>) {
    if (event.kind != EventKind::string) return std::unexpected(invalid_type(event, "a string"));
    target = V(event.text);
  } else if constexpr (std::is_same_v<V, bool>) {
    if (event.kind != EventKind::boolean) return std::unexpected(invalid_type(event, "a boolean"));
    target = event.boolean;
  } else if constexpr (is_unsigned_member<V>) {
    auto value = read_unsigned(event, std::numeric_limits<V>::max(), sizeof(V) == 4 ? "u32" : "u64");
    if (!value) return forward_failure(value);
    target = static_cast<V>(*value);
  } else if constexpr (is_optional<V>) {
    if (event.kind == EventKind::null_value) {
      target.reset();
      return {};
    }
    return begin_value(target.emplace(), event, frames);
  } else if constexpr (is_vector<V>) {
    if (event.kind != EventKind::begin_array) return std::unexpected(invalid_type(event, "a sequence"));
    target.clear();
    frames.push_back({&step_sequence<V>, &target});
  } else if constexpr (IsRecord<V>) {
    static_assert(member_count<V> >= 1 && member_count<V> <= 64, "a record declares 1 to 64 members");
    if (event.kind == EventKind::begin_object) {
      frames.push_back({&step_object<V>, &target});
    } else if (event.kind == EventKind::begin_array) {
      frames.push_back({&step_array_form<V>, &target});
    } else {
      return std::unexpected(invalid_record_type(event, record_table<V>.name));
    }
  } else {
    static_assert(!sizeof(V), "member type not supported by the JSON reader");
  }
  return {};
}

// Receives the events of one document holding a single T.
template <IsRecord T>
class RecordSink final : public EventSink {
 public:
  Status accept(Event& event) override {
    // The root takes the first event; the parser stops once the root is closed, so an empty stack after that
    // never sees another event.
    if (frames_.empty()) return begin_value(value_, event, frames_);
    return frames_.back().step(frames_.back(), event, frames_);
  }

  T take() { return std::move(value_); }

 private:
  T value_{};
  Frames frames_;
};

template <IsRecord T>
Result<T> take_record(RecordSink<T>& sink, Status parsed) {
  if (!parsed) return forward_failure(parsed);
  return sink.take();
}

}  // namespace quorvane::json::detail
