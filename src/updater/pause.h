#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quorvane::updater {

// Waits between two attempts of a download. Passed in, so that tests can note the pauses instead of waiting.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

inline void sleep_for_real(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

}  // namespace quorvane::updater
