#pragma once

// Makes a folder the test process's working folder for one scope, and gives the previous one back when the scope
// ends, however it ends, so that the other tests of the program keep theirs.

#include <filesystem>

namespace quorvane::testing {

class InWorkingFolder {
 public:
  explicit InWorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InWorkingFolder() { std::filesystem::current_path(previous_); }
  InWorkingFolder(const InWorkingFolder&) = delete;
  InWorkingFolder& operator=(const InWorkingFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace quorvane::testing
