#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/result.h"

namespace quorvane::commands {

// Reads the page's arguments of one command, key by key in the command's reading order. A failure is the
// dispatcher's refusal, "invalid args `{key}` for command `{command}`: {reason}", as plain text.
// Members the command does not ask for are ignored; of a repeated member the last one counts.
class Arguments {
 public:
  Arguments(std::string_view command, std::string_view args_json);

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;

  // What the first value of a top-level member starts with.
  struct Value {
    enum class Kind { null_value, boolean, number, string, object, array } kind;
    bool boolean = false;
    std::string text;  // a string's decoded text, or a number as written
  };

 private:
  Result<const Value*> find(std::string_view key) const;
  Failure refusal(std::string_view key, std::string_view reason) const;

  std::string command_;
  std::unordered_map<std::string, Value> members_;
};

}  // namespace quorvane::commands
