#pragma once

// A shared library opened at run time, for facilities the launcher must work without (the Vulkan loader).

#include <optional>

// LeakSanitizer comes with AddressSanitizer; clang tells through __has_feature, GCC through a macro.
#if defined(__SANITIZE_ADDRESS__)
#define QUORVANE_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVANE_LEAK_CHECKED 1
#endif
#endif

#ifdef QUORVANE_LEAK_CHECKED
#include <string>
#include <vector>
#endif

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

#ifdef QUORVANE_LEAK_CHECKED
// The libraries that a system library loads and closes again behind the launcher's back (the Vulkan loader's
// drivers and layers, whichever the machine has) are gone when LeakSanitizer checks the heap at the end of the
// process: memory that their static data still held then looks lost, in frames that no report can name.
// keep_for_leak_check() keeps every library loaded since construction mapped until the process ends and leaves
// the memory allocated from them out of the report, since only the system can free it. Sanitizer builds only:
// the program itself keeps closing them.
class LibrariesLoadedSince {
 public:
  LibrariesLoadedSince();
  void keep_for_leak_check() const;

 private:
  std::vector<std::string> loaded_before_;
};
#endif

}  // namespace quorvane::platform
