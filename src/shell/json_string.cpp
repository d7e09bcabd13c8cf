/*
 * Writes the text as one compact JSON string value and returns it.
 */
#include "shell/json_string.h"

#include "json/json_output.h"

namespace quorvane::shell {

std::string json_string(std::string_view text) {
  auto out = json::compact_output();
  out->string(text);
  return out->take();
}

}  // namespace quorvane::shell
