#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quorvane {

// A failure is one French sentence for the player, passed up unchanged by every caller.
using Failure = std::string;

template <class T>
using Result = std::expected<T, Failure>;

// For operations that only succeed or fail.
using Status = Result<void>;

// The failure of `result`, moved out to be passed up unchanged: `if (!manifest) return forward_failure(manifest);`.
template <class T, class E>
std::unexpected<E> forward_failure(std::expected<T, E>& result) {
  return std::unexpected<E>(std::move(result.error()));
}

}  // namespace quorvane
