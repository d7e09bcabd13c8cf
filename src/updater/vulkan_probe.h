#pragma once

namespace quorvane::updater {

// True when the system's Vulkan loader loads, creates an instance and finds at least one physical device.
// Never fails: every problem means false. The loader is opened for the call only and nothing of it is kept.
bool vulkan_available();

// The same probe against the loader library of the given name. It exists for the tests, which hand it small
// fake loaders; the launcher itself only calls vulkan_available().
bool vulkan_available_in(const char* library_name);

}  // namespace quorvane::updater
