#pragma once

#include <chrono>

namespace quorvane::selfupdate {

// A server that sends nothing for this long is taken for gone, so that a stalled transfer cannot hold the
// launcher's update (and `Busy` with it) for ever.
inline constexpr std::chrono::seconds stall_limit{60};

}  // namespace quorvane::selfupdate
