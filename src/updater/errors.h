#pragma once

#include <string>
#include <string_view>

namespace quorvane::updater {

// What the page receives for every failed command.
struct CommandError {
  std::string code;     // short machine-readable class of the failure
  std::string message;  // French sentence shown to the player
  std::string detail;   // the failure text exactly as raised, shown under the technical details
  bool retryable = false;
};

// The case folding applied before classification: the full Unicode lower-case mapping (É to é, a capital
// sigma ending a word to the final sigma). Ill-formed UTF-8 comes out as U+FFFD.
std::string unicode_lowercase(std::string_view text);

// Classifies a failure text by the words it holds (errors.cpp tells how a new text gets its code). Never fails;
// the text becomes the record's detail.
CommandError classify_error(std::string failure_text);

}  // namespace quorvane::updater
