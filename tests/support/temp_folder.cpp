/*
 * Owns a uniquely named folder under the system temporary directory; mkdtemp creates it in the
 * constructor and the destructor removes it. Helpers build paths through operator/. The writers
 * create missing parent folders and throw on failure, while the readers report a missing file
 * quietly.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so afterwards pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Every filesystem call takes this error code, so the destructor never throws.
  std::error_code ignored;
  // Tests may leave read-only folders behind; give the owner rights back so that removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // The iterator visits each entry before descending into it, so rights given here let it enter
    // next. Links to folders are skipped so that their targets keep their own rights.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempFolder::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

std::string TempFolder::write_file(std::string_view relative, std::string_view content) const {
  const fs::path full = *this / relative;
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
  return full.string();
}

std::string TempFolder::make_folder(std::string_view relative) const {
  const fs::path full = *this / relative;
  fs::create_directories(full);
  return full.string();
}

std::string TempFolder::make_symlink(std::string_view relative, const std::string& target) const {
  const fs::path full = *this / relative;
  fs::create_directories(full.parent_path());
  fs::create_symlink(target, full);
  return full.string();
}

std::string TempFolder::read_file(std::string_view relative) const {
  std::ifstream in(*this / relative, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // A missing or unreadable file gives an empty string rather than an exception.
  return content.str();
}

bool TempFolder::exists(std::string_view relative) const {
  std::error_code ignored;
  // symlink_status does not follow links, so a dangling link counts as existing.
  return fs::symlink_status(*this / relative, ignored).type() != fs::file_type::not_found;
}

}  // namespace quorvane::testing
