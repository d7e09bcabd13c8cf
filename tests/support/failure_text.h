#pragma once

// Lets a test compare an outcome with the exact failure text it expects, and read both when they differ.

#include <string>

#include "platform/result.h"

namespace quorvane::testing {

inline constexpr const char* no_failure = "<no failure>";

template <class T>
std::string failure_text(const Result<T>& result) {
  return result ? no_failure : result.error();
}

}  // namespace quorvane::testing
