#include "platform/self_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace quorvane::platform {
namespace {

using namespace std::chrono_literals;

// A child that another thread forked while the new program was open for writing holds it open until that child
// starts its own program or ends, and the system refuses to start a program open for writing (ETXTBSY)
// meanwhile. Such children live for milliseconds; the restart waits for them, within reason.
constexpr auto restart_patience = 5s;
constexpr auto restart_pause = 10ms;

// The whole content of a small file of the system's, such as /proc/self/cmdline.
OsResult<std::string> read_whole(const std::string& path) {
  auto file = File::open_for_reading(path);
  if (!file) return forward_failure(file);
  std::string content;
  std::array<std::byte, 4096> buffer{};
  for (;;) {
    auto count = file->read(buffer);
    if (!count) return forward_failure(count);
    if (*count == 0) return content;
    content.append(reinterpret_cast<const char*>(buffer.data()), *count);
  }
}

// The program's folder, locked by this launcher for as long as the object lives. A replacement holds it shared
// while its temporary file exists, and removing leftovers takes it alone, so that no launcher removes a file
// that another is still writing, whatever process ids the two see. Where the folder cannot be locked, leftovers
// stay and replacements go on unguarded.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : descriptor_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~FolderLock() {
    if (descriptor_ != -1) ::close(descriptor_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Without waiting; false while another launcher holds the lock in any way.
  bool take_alone() { return lock(LOCK_EX | LOCK_NB); }
  // Waits while another launcher removes leftovers, which takes no longer than listing the folder.
  void share() { lock(LOCK_SH); }

 private:
  bool lock(int operation) {
    if (descriptor_ == -1) return false;
    int outcome = 0;
    do {
      outcome = ::flock(descriptor_, operation);
    } while (outcome == -1 && errno == EINTR);
    return outcome == 0;
  }

  int descriptor_;
};

// ".<name>.new-": each temporary file for the program file `name` is this followed by its writer's process id.
std::string temporary_prefix(std::string_view name) { return "." + std::string(name) + ".new-"; }

// The process id that ends a temporary name of ours, written as std::to_string writes it; nothing for any other
// name.
std::optional<pid_t> writer_of(std::string_view entry, std::string_view prefix) {
  if (!entry.starts_with(prefix)) return std::nullopt;
  const std::string_view digits = entry.substr(prefix.size());
  if (digits.empty() || digits.front() < '1' || digits.front() > '9') return std::nullopt;
  pid_t id = 0;
  const char* end = digits.data() + digits.size();
  if (const auto [stop, error] = std::from_chars(digits.data(), end, id); error != std::errc{} || stop != end) {
    return std::nullopt;
  }
  return id;
}

// This launcher has not started its own file yet, and a process that has ended writes no more. An id that another
// process goes by again keeps its leftover until that one ends too.
bool writes_no_more(pid_t writer) { return writer == ::getpid() || (::kill(writer, 0) == -1 && errno == ESRCH); }

// Only regular files: a link or a folder of that name is nobody's leftover of ours.
void remove_leftovers(const std::string& folder, std::string_view name) {
  const std::string prefix = temporary_prefix(name);
  std::vector<std::string> leftovers;
  static_cast<void>(list_folder(folder, [&](std::string_view entry) {
    if (const auto writer = writer_of(entry, prefix); writer && writes_no_more(*writer)) {
      leftovers.push_back(join_path(folder, entry));
    }
  }));
  for (const std::string& leftover : leftovers) {
    if (const auto metadata = metadata_no_follow(leftover); metadata && !metadata->is_folder_or_link()) {
      static_cast<void>(remove_file(leftover));
    }
  }
}

// Takes the file and closes it: a program open for writing cannot be started.
OsResult<void> write_program(File file, std::span<const std::byte> program) {
  if (auto written = file.write_all(program); !written) return written;
  // Before the flush, so that the mode reaches the disk with the content.
  if (auto made = file.make_program(); !made) return made;
  return file.flush_to_disk();
}

}  // namespace

OsResult<std::string> running_program_path() {
  std::vector<char> buffer(256);
  std::string path;
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length == -1) return std::unexpected(OsError{errno});
    if (static_cast<std::size_t>(length) < buffer.size()) {
      path.assign(buffer.data(), length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  // The system's mark for a file whose name was removed or renamed over; but a file may be named so too, and
  // then the whole name still leads to it.
  constexpr std::string_view removed_mark = " (deleted)";
  if (!path.ends_with(removed_mark)) return path;
  auto running = is_running_program(path);
  if (!running) return forward_failure(running);
  if (!*running) path.resize(path.size() - removed_mark.size());
  return path;
}

OsResult<bool> is_running_program(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(OsError{EINVAL});
  // The system's link leads to the running file itself, wherever its name has gone.
  struct stat running {};
  if (::stat("/proc/self/exe", &running) == -1) return std::unexpected(OsError{errno});
  struct stat named {};
  if (::lstat(path.c_str(), &named) == -1) {
    const OsError error{errno};
    if (error.not_found()) return false;
    return std::unexpected(error);
  }
  return named.st_dev == running.st_dev && named.st_ino == running.st_ino;
}

OsResult<void> replace_program_file(const std::string& path, std::span<const std::byte> program) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  FolderLock lock(folder);
  if (lock.take_alone()) remove_leftovers(folder, name);
  lock.share();
  // In the same folder, so that the rename stays within one file system; one name per process, so that two
  // launchers never write into the same file.
  const std::string temporary = join_path(folder, temporary_prefix(name) + std::to_string(::getpid()));
  auto file = File::create_new(temporary);
  if (!file) return forward_failure(file);
  auto replaced = write_program(std::move(*file), program);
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
  const auto give_up = std::chrono::steady_clock::now() + restart_patience;
  for (;;) {
    // Sockets, pipes and files of the old program would otherwise stay open, unknown to the new one. Before each
    // attempt: while the restart waits, other threads go on opening descriptors, some without the mark.
    static_cast<void>(::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC));
    ::execv(path.c_str(), arguments.data());
    const OsError error{errno};
    if (error.posix_errno != ETXTBSY || std::chrono::steady_clock::now() >= give_up) return error;
    std::this_thread::sleep_for(restart_pause);
  }
}

}  // namespace quorvane::platform
