#include "platform/self_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace quorvane::platform {
namespace {

// The whole content of a small file of the system's, such as /proc/self/cmdline.
OsResult<std::string> read_whole(const std::string& path) {
  auto file = File::open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  std::string content;
  std::array<std::byte, 4096> buffer{};
  for (;;) {
    const auto count = file->read(buffer);
    if (!count) return std::unexpected(count.error());
    if (*count == 0) return content;
    content.append(reinterpret_cast<const char*>(buffer.data()), *count);
  }
}

OsResult<void> write_executable(const std::string& path, std::span<const std::byte> program) {
  auto file = File::open_for_writing(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write_all(program); !written) return written;
  // Before the flush, so that the mode reaches the disk with the content.
  if (::chmod(path.c_str(), 0755) == -1) return std::unexpected(OsError{errno});
  return file->flush_to_disk();
}

}  // namespace

OsResult<std::string> running_program_path() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length == -1) return std::unexpected(OsError{errno});
    if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

OsResult<void> replace_program_file(const std::string& path, std::span<const std::byte> program) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // In the same folder, so that the rename stays within one file system; one name per process, so that two
  // launchers never write into the same file.
  const std::string temporary = folder + "." + name + ".new-" + std::to_string(::getpid());
  auto replaced = write_executable(temporary, program);
  if (replaced) replaced = replace(temporary, path);
  if (!replaced) static_cast<void>(remove_file(temporary));
  return replaced;
}

OsError restart_program(const std::string& path) {
  auto command_line = read_whole("/proc/self/cmdline");
  if (!command_line) return command_line.error();
  // The arguments, each ended by a NUL byte.
  std::vector<char*> arguments;
  std::string& text = *command_line;
  for (std::size_t start = 0; start < text.size();) {
    arguments.push_back(text.data() + start);
    start = text.find('\0', start);
    if (start == std::string::npos) break;
    ++start;
  }
  arguments.push_back(nullptr);
  // Sockets, pipes and files of the old program would otherwise stay open, unknown to the new one.
  static_cast<void>(::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC));
  ::execv(path.c_str(), arguments.data());
  return OsError{errno};
}

}  // namespace quorvane::platform
