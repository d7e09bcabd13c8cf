#pragma once

// Runs a piece of a test as a process without the right to bypass file permissions, so that a file of mode 000
// is really unreadable even when the tests run as root. Capabilities belong to a thread on Linux: the work
// runs on a thread of its own that drops them, and the rest of the test process keeps its rights.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace quorvane::testing {

// False, with work not run, when the rights could not be dropped.
[[nodiscard]] inline bool without_permission_override(const std::function<void()>& work) {
  bool dropped = false;
  std::thread worker([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (syscall(SYS_capset, &header, data) != 0) return;
    dropped = true;
    work();
  });
  worker.join();
  return dropped;
}

}  // namespace quorvane::testing
