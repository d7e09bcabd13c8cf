/*
 * Reads a ZIP archive held in memory through libzip, read-only and with consistency checks on
 * open. ZipArchive owns the archive handle through a deleter that discards it. read bounds an
 * entry by its recorded size before head decompresses its bytes. The source is created over the
 * caller's buffer without taking it, so that buffer must outlive the archive.
 */
#include "selfupdate/zip_archive.h"

#include <fmt/format.h>
#include <zip.h>

namespace quorvane::selfupdate {
namespace {

struct FileCloser {
  void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

// Takes the message, then releases the error, which must not be used afterwards.
std::string error_text(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

// Closes the archive without writing anything back.
void ZipArchive::Closer::operator()(zip* archive) const noexcept { zip_discard(archive); }

Result<ZipArchive> ZipArchive::open(std::span<const std::byte> bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return std::unexpected(error_text(error));
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (archive == nullptr) {
    // The archive takes over the source only when opening succeeds, so on failure the source is
    // freed here.
    zip_source_free(source);
    return std::unexpected(error_text(error));
  }
  return ZipArchive(archive);
}

std::size_t ZipArchive::entry_count() const {
  const zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
  // A negative count, libzip's error result, is treated as an empty archive.
  return count < 0 ? 0 : static_cast<std::size_t>(count);
}

std::string ZipArchive::name(std::size_t index) const {
  // The name's stored bytes, not converted; an index without a name gives an empty string.
  const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
  return name == nullptr ? std::string() : name;
}

Result<std::vector<std::byte>> ZipArchive::read(std::size_t index, std::size_t max_size) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), index, 0, &stat) != 0) return std::unexpected(zip_strerror(archive_.get()));
  // An entry whose size is not recorded is refused like an oversized one.
  if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size > max_size) {
    return std::unexpected(fmt::format("an entry of the archive is larger than {} bytes", max_size));
  }
  auto content = head(index, stat.size);
  // Fewer bytes than recorded means the entry ended early.
  if (content && content->size() != stat.size) return std::unexpected("an entry of the archive is cut short");
  return content;
}

// Up to count decompressed bytes from the start of the entry. When the entry runs out first, the
// result is shorter, without a failure.
Result<std::vector<std::byte>> ZipArchive::head(std::size_t index, std::size_t count) const {
  std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_.get(), index, 0));
  if (!file) return std::unexpected(zip_strerror(archive_.get()));
  std::vector<std::byte> content(count);
  std::size_t filled = 0;
  while (filled < count) {
    const zip_int64_t read = zip_fread(file.get(), content.data() + filled, count - filled);
    if (read < 0) return std::unexpected(zip_file_strerror(file.get()));
    // Zero bytes read means the entry has no more data.
    if (read == 0) break;
    filled += static_cast<std::size_t>(read);
  }
  content.resize(filled);
  return content;
}

}  // namespace quorvane::selfupdate
