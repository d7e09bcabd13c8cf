#pragma once

#include <cstdint>
#include <limits>

namespace quorvane::updater {

// Progress counts only inform the page: past 2^64 − 1 they stay there rather than wrap round to a small number.
constexpr std::uint64_t saturating_add(std::uint64_t total, std::uint64_t n) {
  return n > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max() : total + n;
}

}  // namespace quorvane::updater
