#include "zip_maker.h"

#include <zip.h>

#include <stdexcept>

namespace quorvane::testing {

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip: cannot create");
  for (const auto& [name, content] : entries) {
    if (name.ends_with('/')) {
      zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip: cannot add");
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip: cannot write");
  std::string bytes;
  zip_source_open(buffer);
  char chunk[4096];
  for (zip_int64_t count; (count = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) bytes.append(chunk, count);
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

}  // namespace quorvane::testing
