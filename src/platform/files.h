#pragma once

// The file system as the engine needs it, in the Windows terms its rules are written in: attribute flags,
// metadata read without following links, atomic replace with write-through, flush. On POSIX a symbolic link
// and any entry that is neither a regular file nor a directory (FIFO, socket, device) count as a reparse
// point: never opened, never written through.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::platform {

// A failed system call: the errno it left. text() is the OS error text of os_error.h.
struct OsError {
  int posix_errno = 0;

  // The file or a folder on its way does not exist (Windows: file or path not found).
  bool not_found() const noexcept;
  std::string text() const;
};

template <class T>
using OsResult = std::expected<T, OsError>;

inline constexpr std::uint32_t attribute_directory = 0x10;
inline constexpr std::uint32_t attribute_reparse_point = 0x400;

struct FileMetadata {
  std::uint32_t attributes = 0;  // attribute_directory and / or attribute_reparse_point
  std::uint64_t size = 0;
  std::int64_t last_write_time = 0;  // nanoseconds since the epoch

  // Directory flag set, reparse-point flag clear.
  bool is_real_folder() const noexcept { return (attributes & 0x410) == 0x10; }
  // Either flag set: nothing the engine may read or write as a file.
  bool is_folder_or_link() const noexcept { return (attributes & 0x410) != 0; }
};

// The path's own metadata; a link is described as itself, never as its target.
OsResult<FileMetadata> metadata_no_follow(const std::string& path);

// An open file, closed when the object goes. Opening never follows a link in the last component.
class File {
 public:
  static OsResult<File> open_for_reading(const std::string& path);
  // Creates the file when absent, truncates it when present.
  static OsResult<File> open_for_writing(const std::string& path);
  // Creates the file when absent; every write goes to its end, whatever it held.
  static OsResult<File> open_for_appending(const std::string& path);
  // Creates a new file for writing; fails with EEXIST when anything stands at the path, a link included.
  static OsResult<File> create_new(const std::string& path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Up to buffer.size() bytes; 0 at the end of the file.
  OsResult<std::size_t> read(std::span<std::byte> buffer);
  OsResult<void> write_all(std::span<const std::byte> bytes);
  OsResult<void> flush_to_disk();
  // Asks the system to start writing what has been written so far, without waiting for it, so that a large
  // download keeps the disk busy while the network is, and the final flush has little left to do. Only a hint:
  // a failure here shows again in flush_to_disk.
  void start_writing_back() noexcept;
  // Metadata of the open file itself, whatever has happened to its path since it was opened.
  OsResult<FileMetadata> metadata() const;
  // Lets anyone run the open file as a program and only its owner change it (mode 0755), whatever the user's
  // umask; set on the open file, so that nothing put at its path meanwhile is changed instead.
  OsResult<void> make_program();

 private:
  explicit File(int descriptor) noexcept : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// Opening a read-only file (one whose owner lacks write permission: Windows' read-only attribute) for writing or
// appending, replacing it and removing it fail with EACCES, as Windows refuses them whoever asks. Folders
// carry no such attribute.

// Atomically puts source in target's place (replacing an existing target), then flushes target's folder so
// that the rename itself survives a power cut.
OsResult<void> replace(const std::string& source, const std::string& target);
OsResult<void> remove_file(const std::string& path);
// Creates this one folder; its parent must exist.
OsResult<void> create_folder(const std::string& path);

// Calls visit with the name of each entry of the folder ("." and ".." left out), in the system's order.
OsResult<void> list_folder(const std::string& path, const std::function<void(std::string_view name)>& visit);

// Appends a part with the separator, which is added only when the path does not already end with one. An empty
// path gets none, so that a part never turns into a path from the root.
std::string join_path(std::string_view path, std::string_view part);

// The path's text with "." and ".." parts removed as Windows removes them before any lookup: a ".." takes away
// the part before it, whatever that part is on disk, so it never leads out of a link. Repeated and trailing
// separators go too. A ".." at the root stays at the root; one at the start of a relative path stays.
std::string without_dot_segments(std::string_view path);

// The text of a path for a failure message: bytes that are not UTF-8 become U+FFFD.
std::string display_path(std::string_view path);

// The user's temporary folder: TMPDIR when it is set to an absolute path, else /tmp.
std::string temporary_folder();

}  // namespace quorvane::platform
