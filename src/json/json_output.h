#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane::json {

// One JSON text being written, value by value, in the order of the document.
class JsonOutput {
 public:
  virtual ~JsonOutput() = default;

  virtual void null() = 0;
  virtual void boolean(bool value) = 0;
  virtual void number(std::uint64_t value) = 0;
  // Written as UTF-8 (not \u-escaped) with control characters escaped; invalid UTF-8 becomes U+FFFD.
  virtual void string(std::string_view value) = 0;
  virtual void begin_object() = 0;
  virtual void member(std::string_view name) = 0;
  virtual void end_object() = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;

  // The text written so far; the output is spent afterwards.
  virtual std::string take() = 0;
};

// No blank or line break anywhere.
std::unique_ptr<JsonOutput> compact_output();

// Two spaces per level, one member or element per line, no final line break.
std::unique_ptr<JsonOutput> pretty_output();

}  // namespace quorvane::json
