#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/result.h"
#include "platform/utf8.h"

namespace quorvane::platform {
namespace {

OsError last_error() { return OsError{errno}; }

// Repeats a system call that a signal interrupted before it did anything.
template <class Call>
auto retry_on_interrupt(Call call) {
  auto outcome = call();
  while (outcome == -1 && errno == EINTR) {
    outcome = call();
  }
  return outcome;
}

// Paths reach the system as C strings: one holding a NUL byte would silently name a shorter path.
OsResult<const char*> system_path(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::unexpected(OsError{EINVAL});
  return path.c_str();
}

// Anything that is neither a regular file nor a directory is a reparse point in the engine's terms: a link
// to a folder is a link, never a folder.
std::uint32_t attributes_of(mode_t mode) {
  if (S_ISDIR(mode)) return attribute_directory;
  if (S_ISREG(mode)) return 0;
  return attribute_reparse_point;
}

FileMetadata metadata_from(const struct stat& status) {
  return FileMetadata{
      .attributes = attributes_of(status.st_mode),
      .size = static_cast<std::uint64_t>(status.st_size),
      .last_write_time = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
  };
}

// Windows keeps a file whose read-only attribute is set from being written, replaced or deleted, whoever asks.
// Here the attribute is the owner's lack of write permission, and root's right to ignore it is not used.
// Folders carry no such rule.
bool is_read_only_file(const struct stat& status) { return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0; }

// Access denied when an existing file at path is read-only; anything else is left to the call that follows.
OsResult<void> refuse_read_only(const char* name) {
  struct stat status {};
  if (retry_on_interrupt([&] { return ::lstat(name, &status); }) == 0 && is_read_only_file(status)) {
    return std::unexpected(OsError{EACCES});
  }
  return {};
}

constexpr int common_open_flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// An existing entry, opened without creating anything. O_NOFOLLOW refuses a link as the last component and
// O_NONBLOCK keeps a FIFO put in a file's place from holding the open; what was opened must then still be a
// regular file, or it is given up at once. A folder fails as Windows fails to open one as a file (access
// denied); anything else as a link under O_NOFOLLOW. A read-only file is refused before anything changes it.
OsResult<int> open_existing_file(const char* name, int access, bool truncate) {
  const int descriptor = retry_on_interrupt([&] { return ::open(name, access | common_open_flags); });
  if (descriptor == -1) return std::unexpected(last_error());
  struct stat status {};
  int refusal = 0;
  if (::fstat(descriptor, &status) == -1) {
    refusal = errno;
  } else if (S_ISDIR(status.st_mode)) {
    refusal = EISDIR;
  } else if (!S_ISREG(status.st_mode)) {
    refusal = ELOOP;
  } else if ((access & O_ACCMODE) != O_RDONLY && is_read_only_file(status)) {
    refusal = EACCES;
  } else if (truncate && retry_on_interrupt([&] { return ::ftruncate(descriptor, 0); }) == -1) {
    refusal = errno;
  }
  if (refusal != 0) {
    ::close(descriptor);
    return std::unexpected(OsError{refusal});
  }
  return descriptor;
}

// The file at path; for writing, created when absent. A file this call creates is the caller's own, whatever
// mode the umask gives it; one that stood there already must pass open_existing_file.
// Windows runs any file it may read as a program, Wow.exe among them; so a file made here may be run as well,
// within what the user's umask grants.
constexpr mode_t new_file_mode = 0777;

// O_EXCL never follows a link, not even one that leads nowhere.
OsResult<int> create_file(const char* name, int access) {
  const int created =
      retry_on_interrupt([&] { return ::open(name, access | O_CREAT | O_EXCL | common_open_flags, new_file_mode); });
  if (created == -1) return std::unexpected(last_error());
  return created;
}

OsResult<int> open_regular_file(const std::string& path, int access, bool truncate = false) {
  auto name = system_path(path);
  if (!name) return forward_failure(name);
  auto existing = open_existing_file(*name, access, truncate);
  if (existing || (access & O_ACCMODE) == O_RDONLY || existing.error().posix_errno != ENOENT) return existing;
  auto created = create_file(*name, access);
  // Another process made the entry between the two calls: it is an existing one after all.
  if (!created && created.error().posix_errno == EEXIST) return open_existing_file(*name, access, truncate);
  return created;
}

// lstat follows a link named with a trailing "/" or "/." ("link/" is the folder it points to), which would
// let a link pass as a real folder; without them the path names the link itself.
std::string own_entry(std::string_view path) {
  while (true) {
    if (path.size() > 1 && path.ends_with('/')) {
      path.remove_suffix(1);
    } else if (path.size() > 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
    } else {
      return std::string{path};
    }
  }
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Makes a rename in this folder durable. Some file systems cannot flush a folder and say so with EINVAL;
// there the rename is as durable as that file system makes it, and the replace still succeeded.
OsResult<void> flush_folder(const std::string& folder) {
  const int descriptor = retry_on_interrupt([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor == -1) return std::unexpected(last_error());
  const int flushed = retry_on_interrupt([&] { return ::fsync(descriptor); });
  const int flush_errno = errno;
  ::close(descriptor);
  if (flushed == -1 && flush_errno != EINVAL) return std::unexpected(OsError{flush_errno});
  return {};
}

}  // namespace

bool OsError::not_found() const noexcept { return posix_errno == ENOENT || posix_errno == ENOTDIR; }

std::string OsError::text() const { return os_error_text(posix_errno); }

OsResult<FileMetadata> metadata_no_follow(const std::string& path) {
  const std::string entry = own_entry(path);
  auto name = system_path(entry);
  if (!name) return forward_failure(name);
  struct stat status {};
  if (retry_on_interrupt([&] { return ::lstat(*name, &status); }) == -1) return std::unexpected(last_error());
  return metadata_from(status);
}

OsResult<File> File::open_for_reading(const std::string& path) {
  auto descriptor = open_regular_file(path, O_RDONLY);
  if (!descriptor) return forward_failure(descriptor);
  return File{*descriptor};
}

OsResult<File> File::open_for_writing(const std::string& path) {
  auto descriptor = open_regular_file(path, O_WRONLY, true);
  if (!descriptor) return forward_failure(descriptor);
  return File{*descriptor};
}

OsResult<File> File::open_for_appending(const std::string& path) {
  auto descriptor = open_regular_file(path, O_WRONLY | O_APPEND);
  if (!descriptor) return forward_failure(descriptor);
  return File{*descriptor};
}

OsResult<File> File::create_new(const std::string& path) {
  auto name = system_path(path);
  if (!name) return forward_failure(name);
  auto descriptor = create_file(*name, O_WRONLY);
  if (!descriptor) return forward_failure(descriptor);
  return File{*descriptor};
}

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    File closing{std::move(*this)};
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

// close is not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// take one that another thread has just been given.
File::~File() {
  if (descriptor_ != -1) ::close(descriptor_);
}

OsResult<std::size_t> File::read(std::span<std::byte> buffer) {
  const ssize_t count = retry_on_interrupt([&] { return ::read(descriptor_, buffer.data(), buffer.size()); });
  if (count == -1) return std::unexpected(last_error());
  return static_cast<std::size_t>(count);
}

OsResult<void> File::write_all(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = retry_on_interrupt([&] { return ::write(descriptor_, bytes.data(), bytes.size()); });
    if (count == -1) return std::unexpected(last_error());
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return {};
}

OsResult<void> File::flush_to_disk() {
  if (retry_on_interrupt([&] { return ::fsync(descriptor_); }) == -1) return std::unexpected(last_error());
  return {};
}

void File::start_writing_back() noexcept {
  // Offset 0 and length 0 name the whole file.
  static_cast<void>(::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE));
}

OsResult<FileMetadata> File::metadata() const {
  struct stat status {};
  if (::fstat(descriptor_, &status) == -1) return std::unexpected(last_error());
  return metadata_from(status);
}

OsResult<void> File::make_program() {
  if (::fchmod(descriptor_, 0755) == -1) return std::unexpected(last_error());
  return {};
}

OsResult<void> replace(const std::string& source, const std::string& target) {
  auto from = system_path(source);
  if (!from) return forward_failure(from);
  auto to = system_path(target);
  if (!to) return forward_failure(to);
  if (auto writable = refuse_read_only(*to); !writable) return writable;
  if (retry_on_interrupt([&] { return ::rename(*from, *to); }) == -1) return std::unexpected(last_error());
  return flush_folder(folder_of(target));
}

OsResult<void> remove_file(const std::string& path) {
  auto name = system_path(path);
  if (!name) return forward_failure(name);
  if (auto writable = refuse_read_only(*name); !writable) return writable;
  if (retry_on_interrupt([&] { return ::unlink(*name); }) == -1) return std::unexpected(last_error());
  return {};
}

OsResult<void> create_folder(const std::string& path) {
  auto name = system_path(path);
  if (!name) return forward_failure(name);
  if (retry_on_interrupt([&] { return ::mkdir(*name, 0777); }) == -1) return std::unexpected(last_error());
  return {};
}

OsResult<void> list_folder(const std::string& path, const std::function<void(std::string_view name)>& visit) {
  auto name = system_path(path);
  if (!name) return forward_failure(name);
  const int descriptor =
      retry_on_interrupt([&] { return ::open(*name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
  if (descriptor == -1) return std::unexpected(last_error());
  const std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(descriptor), ::closedir);
  if (!folder) {
    const OsError error = last_error();
    ::close(descriptor);
    return std::unexpected(error);
  }
  while (true) {
    errno = 0;
    const dirent* entry = ::readdir(folder.get());
    if (entry == nullptr) {
      if (errno != 0) return std::unexpected(last_error());
      return {};
    }
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") visit(entry_name);
  }
}

std::string join_path(std::string_view path, std::string_view part) {
  std::string joined{path};
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += part;
  return joined;
}

std::string without_dot_segments(std::string_view path) {
  const bool absolute = path.starts_with('/');
  const bool empty = path.empty();
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(std::min(slash + 1, path.size()));
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else if (!parts.empty() && parts.back() != "..") {
      parts.pop_back();
    } else if (!absolute) {
      parts.push_back(part);
    }
  }
  std::string text = absolute ? "/" : "";
  for (const std::string_view part : parts) text = join_path(text, part);
  // "a/.." is the current folder, which an empty text would not name.
  if (text.empty() && !empty) return ".";
  return text;
}

std::string display_path(std::string_view path) {
  std::string storage;
  return std::string{valid_utf8(path, storage)};
}

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  if (folder != nullptr && folder[0] == '/') return folder;
  return "/tmp";
}

}  // namespace quorvane::platform
