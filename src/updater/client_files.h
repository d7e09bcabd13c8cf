#pragma once

// The client files the engine names itself, as client paths.

#include <string_view>

#include "updater/ascii_case.h"

namespace quorvane::updater {

inline constexpr std::string_view game_executable_path = "Wow.exe";
// The DXVK runtime in use, and where the graphics runtime selection parks it while the game runs without it.
inline constexpr std::string_view active_dxvk_path = "d3d9.dll";
inline constexpr std::string_view parked_dxvk_path = "d3d9.dll.dxvk";

// Whether a manifest path names the DXVK runtime, in any letter case.
inline bool is_dxvk_path(std::string_view path) {
  return path.size() == active_dxvk_path.size() && ascii_lowercase(path) == active_dxvk_path;
}

}  // namespace quorvane::updater
