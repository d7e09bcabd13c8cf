#include "updater/file_digest.h"

#include <fmt/format.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "platform/files.h"
#include "updater/saturating.h"
#include "updater/sha256.h"

namespace quorvane::updater {
namespace {

// Large enough that the game's multi-gigabyte archives stream at the digest's speed, small enough to allocate
// per call and never keep.
constexpr std::size_t read_block_size = 8 * 1024 * 1024;

std::string read_failure(const LocalPath& path, const platform::OsError& error) {
  return fmt::format("Lecture de {} impossible : {}", platform::display_path(path), error.text());
}

std::string inspect_failure(const LocalPath& path, const platform::OsError& error) {
  return fmt::format("Inspection de {} impossible : {}", platform::display_path(path), error.text());
}

}  // namespace

Result<std::string> hash_file(const LocalPath& path, const HashObserver& observer) {
  auto file = platform::File::open_for_reading(path);
  if (!file) return std::unexpected(read_failure(path, file.error()));

  // Taken from the open descriptor, so a replacement of the path meanwhile is seen as the change it is.
  const auto before = file->metadata();
  if (!before) return std::unexpected(inspect_failure(path, before.error()));

  Sha256 digest;
  std::uint64_t bytes_hashed = 0;
  // Left uninitialised: only bytes a read has just written are ever used, and zeroing 8 MiB for every small
  // file of a scan cost more than hashing it.
  const auto block = std::make_unique_for_overwrite<std::byte[]>(read_block_size);
  const std::span<std::byte> buffer(block.get(), read_block_size);
  for (;;) {
    const auto n = file->read(buffer);
    if (!n) return std::unexpected(read_failure(path, n.error()));
    if (*n == 0) break;
    digest.update(std::string_view(reinterpret_cast<const char*>(block.get()), *n));
    bytes_hashed = saturating_add(bytes_hashed, *n);
    if (observer) observer(bytes_hashed);
  }

  const auto after = file->metadata();
  if (!after) return std::unexpected(inspect_failure(path, after.error()));

  // Other processes may write the file while it is open; only an unchanged file gives a digest that stands.
  if (before->size != after->size || bytes_hashed != before->size ||
      before->last_write_time != after->last_write_time) {
    return std::unexpected(fmt::format("{} a changé pendant sa vérification.", platform::display_path(path)));
  }
  return digest.finish_hex();
}

Result<std::string> verify_partial(const LocalPath& path) { return hash_file(path); }

Result<bool> file_matches(const LocalPath& path, const FileEntry& entry) {
  auto size = inspect_local_file(path);
  if (!size) return forward_failure(size);
  if (!*size || **size != entry.size) return false;
  auto digest = hash_file(path);
  if (!digest) return forward_failure(digest);
  return *digest == entry.sha256;
}

}  // namespace quorvane::updater
