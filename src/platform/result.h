#pragma once

#include <expected>
#include <string>

namespace quorvane {

// A failure is one French sentence for the player, passed up unchanged by every caller.
using Failure = std::string;

template <class T>
using Result = std::expected<T, Failure>;

// For operations that only succeed or fail.
using Status = Result<void>;

}  // namespace quorvane
