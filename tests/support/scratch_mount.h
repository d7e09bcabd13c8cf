#pragma once

// A tmpfs mounted on an empty folder for the length of one test, for the faults only a real file system gives: a full
// disk, a read-only folder. Needs root; the test is skipped otherwise.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace quorvane::testing {

class ScratchMount {
 public:
  ScratchMount(const std::string& folder, unsigned long flags, const char* options) : folder_(folder) {
    if (::geteuid() != 0) {
      refusal_ = "mounting a file system needs root";
    } else if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, options) != 0) {
      refusal_ = std::string("mount refused here: ") + std::strerror(errno);
    }
  }
  ~ScratchMount() {
    if (refusal_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  // Empty once mounted; otherwise why not, for the skip message.
  const std::string& refusal() const { return refusal_; }

 private:
  std::string folder_;
  std::string refusal_;
};

}  // namespace quorvane::testing
