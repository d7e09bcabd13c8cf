#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace quorvane::commands {

// Reads the page's arguments of one command, key by key in the command's reading order. A failure is the
// dispatcher's plain-text refusal, "invalid args `{key}` for command `{command}`: {reason}", ready to be sent
// as the rejection.
class Arguments {
 public:
  Arguments(std::string_view command, std::string_view args_json);

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;

 private:
  // The JSON value of the key as text, or the refusal for a missing key.
  std::string_view command_;
  std::string args_json_;
};

}  // namespace quorvane::commands
