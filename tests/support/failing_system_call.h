#pragma once

// No file system here fails a flush or a change of mode on demand: these helpers make one system call fail for the
// work of one test alone. The seccomp filter belongs to the thread that runs the work and ends with it; the rest
// of the test process, the test content server included, keeps making that call normally.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace quorvane::testing {

#if defined(__x86_64__)
inline constexpr unsigned seccomp_audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr unsigned seccomp_audit_arch = AUDIT_ARCH_AARCH64;
#else
inline constexpr unsigned seccomp_audit_arch = 0;
#endif

// Runs `work` on a thread of its own whose calls of the system call `number` (__NR_fsync, ...) fail with `error`.
// Empty, or why it could not.
[[nodiscard]] inline std::string run_with_failing_system_call(long number, int error,
                                                              const std::function<void()>& work) {
  if (seccomp_audit_arch == 0) return "no seccomp architecture constant for this machine";
  std::string refusal;
  std::thread worker([&] {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, seccomp_audit_arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{.len = static_cast<unsigned short>(std::size(filter)), .filter = filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      refusal = std::string("seccomp refused: ") + std::strerror(errno);
      return;
    }
    work();
  });
  worker.join();
  return refusal;
}

}  // namespace quorvane::testing
