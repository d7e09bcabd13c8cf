#pragma once

// A shared library opened at run time, for facilities the launcher must work without (the Vulkan loader).

#include <optional>

namespace quorvane::platform {

class DynamicLibrary {
 public:
  // Resolves every symbol at once and keeps them out of the global namespace; nullopt when it cannot be loaded.
  static std::optional<DynamicLibrary> open(const char* name);

  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // The address of an exported symbol, or nullptr when the library has none by that name.
  void* symbol(const char* name) const;

 private:
  explicit DynamicLibrary(void* handle) noexcept : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace quorvane::platform
