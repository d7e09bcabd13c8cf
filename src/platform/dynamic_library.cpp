#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

#ifdef QUORVANE_LEAK_CHECKED
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <mutex>
#endif

namespace quorvane::platform {

std::optional<DynamicLibrary> DynamicLibrary::open(const char* name) {
  void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  return DynamicLibrary{handle};
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    DynamicLibrary closing{std::move(*this)};
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const { return ::dlsym(handle_, name); }

#ifdef QUORVANE_LEAK_CHECKED

namespace {

std::vector<std::string> loaded_library_paths() {
  std::vector<std::string> paths;
  dl_iterate_phdr(
      [](dl_phdr_info* library, std::size_t, void* found) {
        static_cast<std::vector<std::string>*>(found)->emplace_back(library->dlpi_name);
        return 0;
      },
      &paths);
  return paths;
}

std::mutex kept_libraries_mutex;

// One "leak:<path>" line per kept library. Never destroyed: the leak check runs after the static destructors.
std::string& kept_library_suppressions() {
  static auto& suppressions = *new std::string;
  return suppressions;
}

}  // namespace

// Read by LeakSanitizer when it checks the heap at the end of the process.
extern "C" const char* __lsan_default_suppressions() { return kept_library_suppressions().c_str(); }

LibrariesLoadedSince::LibrariesLoadedSince() : loaded_before_(loaded_library_paths()) {}

void LibrariesLoadedSince::keep_for_leak_check() const {
  const std::scoped_lock lock{kept_libraries_mutex};
  for (const auto& path : loaded_library_paths()) {
    if (std::ranges::find(loaded_before_, path) != loaded_before_.end()) continue;
    // Marks the mapped library as never to be unloaded; this handle is left open on purpose.
    if (::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr) {
      kept_library_suppressions() += "leak:" + path + "\n";
    }
  }
}

#endif

}  // namespace quorvane::platform
