#pragma once

#include <string_view>

namespace quorvane::updater {

// Where the engine sends its events for the page: the window shell in the program, a recorder in tests.
// An emission that fails is the sink's own business; the engine never waits for the page.
class EventSink {
 public:
  virtual void emit(std::string_view event, std::string_view json_payload) noexcept = 0;

 protected:
  ~EventSink() = default;
};

}  // namespace quorvane::updater
