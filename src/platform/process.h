#pragma once

// Programs the launcher starts and waits for but never stops: the game, which must outlive the launcher.

#include <sys/types.h>

#include <string>

#include "platform/result.h"

namespace quorvane::platform {

class ChildProcess {
 public:
  // Starts the program without arguments in the working folder, with the launcher's environment and its standard
  // input, output and error (no other descriptor), in a session of its own so that neither the end of the
  // launcher nor a signal to its terminal reaches it. A relative program path is taken from the launcher's working
  // folder, as Windows takes it, not from the program's. A Windows program runs through the system's registration
  // for Windows programs. Failure: the OS error text.
  static Result<ChildProcess> start(const std::string& program, const std::string& working_folder);

  ChildProcess(ChildProcess&&) noexcept = default;
  ChildProcess& operator=(ChildProcess&&) noexcept = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Leaves the program running.
  ~ChildProcess() = default;

  pid_t id() const noexcept { return id_; }

  // Blocks until the program has ended, however long that is; how it ended is not told. Called once. Failure:
  // the OS error text.
  Status wait();

 private:
  explicit ChildProcess(pid_t id) noexcept : id_(id) {}
  pid_t id_;
};

}  // namespace quorvane::platform
