// Any path the rule accepts must stay inside the client folder: relative, no empty, "." or ".." part, no
// backslash, no byte of 0x80 or above, 1 to 512 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "updater/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  if (!quorvane::updater::check_client_path(path)) return 0;
  if (path.empty() || path.size() > 512 || path.front() == '/' || path.find('\\') != path.npos) std::abort();
  for (char c : path) {
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) std::abort();
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") std::abort();
    start = end + 1;
  }
  return 0;
}
