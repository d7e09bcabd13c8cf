#pragma once

// A fresh folder for one test, removed with everything in it when the test ends. Links inside it are removed
// as links, never followed.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvane::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;

  // Writes a file (creating the folders on its way) and returns its full path.
  std::string write_file(std::string_view relative, std::string_view content) const;
  std::string make_folder(std::string_view relative) const;
  std::string make_symlink(std::string_view relative, const std::string& target) const;
  // The whole content of a file below the folder.
  std::string read_file(std::string_view relative) const;
  bool exists(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace quorvane::testing
