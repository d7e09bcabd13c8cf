/*
 * Writes the page's replies as compact JSON: the error record as an object, any text as a single
 * string, and the unknown-command refusal built on that string.
 */
#include "commands/replies.h"

#include <fmt/format.h>

#include "json/json_output.h"

namespace quorvane::commands {

std::string write_command_error(const updater::CommandError& error) {
  const auto out = json::compact_output();
  out->begin_object();
  out->member("code");
  out->string(error.code);
  out->member("detail");
  out->string(error.detail);
  out->member("message");
  out->string(error.message);
  out->member("retryable");
  out->boolean(error.retryable);
  out->end_object();
  return out->take();
}

std::string write_json_string(std::string_view text) {
  const auto out = json::compact_output();
  out->string(text);
  return out->take();
}

// For a name foo, the text becomes Command foo not found before being quoted as JSON.
std::string command_not_found(std::string_view name) {
  return write_json_string(fmt::format("Command {} not found", name));
}

}  // namespace quorvane::commands
