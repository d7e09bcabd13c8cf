#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

struct zip;

namespace quorvane::selfupdate {

// A ZIP archive read from memory, for installers delivered as archives. Failures are libzip's own texts.
class ZipArchive {
 public:
  // The bytes must outlive the archive.
  static Result<ZipArchive> open(std::span<const std::byte> bytes);

  std::size_t entry_count() const;
  // The entry's name as stored; a folder's ends with '/'.
  std::string name(std::size_t index) const;
  // The first bytes of the entry, fewer when it is shorter.
  Result<std::vector<std::byte>> head(std::size_t index, std::size_t count) const;
  // The whole entry; refused when it is larger than max_size.
  Result<std::vector<std::byte>> read(std::size_t index, std::size_t max_size) const;

 private:
  struct Closer {
    void operator()(zip* archive) const noexcept;
  };
  explicit ZipArchive(zip* archive) : archive_(archive) {}

  std::unique_ptr<zip, Closer> archive_;
};

}  // namespace quorvane::selfupdate
