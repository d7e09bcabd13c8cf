#include "e2e/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace quorvane::testing {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

pid_t spawn_with_output_pipe(const std::vector<std::string>& argv, int output_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output_fd, STDOUT_FILENO);
  // Whatever the test was given (or not) as its own input, the child's descriptors 0 to 2 are open.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The test ignores SIGPIPE for its server threads; the child gets the default back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> arguments;
  for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, arguments[0], &actions, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    errno = spawned;
    fail("posix_spawn " + argv[0]);
  }
  return pid;
}

// Splits the child's output into lines and keeps count of the events among them.
class EventReader {
 public:
  EventReader(ChildEnd& end, Clock::time_point started) : end_(end), started_(started) {}

  void feed(std::string_view bytes) {
    pending_.append(bytes);
    std::size_t start = 0;
    for (std::size_t newline; (newline = pending_.find('\n', start)) != std::string::npos; start = newline + 1) {
      const std::string_view line = std::string_view(pending_).substr(start, newline - start);
      if (line.starts_with("event ")) {
        ++end_.events;
        end_.last_event = line.substr(6);
        end_.last_event_time = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
        if (end_.last_event.starts_with("{\"message\":\"Vérification")) ++end_.scan_events;
      }
    }
    pending_.erase(0, start);
  }

 private:
  ChildEnd& end_;
  Clock::time_point started_;
  std::string pending_;
};

}  // namespace

ChildEnd run_child(const std::vector<std::string>& argv, std::optional<KillPlan> plan) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) fail("pipe2");
  const auto started = Clock::now();
  const pid_t pid = spawn_with_output_pipe(argv, pipe_ends[1]);
  close(pipe_ends[1]);

  ChildEnd end;
  EventReader reader(end, started);
  // Known once the planned number of events has been read.
  std::optional<Clock::time_point> deadline;
  char buffer[64 * 1024];
  for (;;) {
    if (plan && !deadline && end.events >= plan->after_events) deadline = Clock::now() + plan->delay;
    timespec timeout{};
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now()).count();
      if (left <= 0) break;
      timeout = {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    }
    pollfd waiting{pipe_ends[0], POLLIN, 0};
    const int ready = ppoll(&waiting, 1, deadline ? &timeout : nullptr, nullptr);
    if (ready < 0 && errno != EINTR) fail("ppoll");
    if (ready <= 0) continue;
    const ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno != EINTR) fail("read");
    if (n == 0) break;  // the child closed its output: it is ending on its own
    if (n > 0) reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  if (plan) kill(pid, SIGKILL);
  // Without a kill, everything the child writes is read above until it closes its output.
  close(pipe_ends[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) fail("waitpid");
  }
  end.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
  if (WIFSIGNALED(status)) {
    end.killed = plan && WTERMSIG(status) == SIGKILL;
    if (!end.killed) throw std::runtime_error("the child died of signal " + std::to_string(WTERMSIG(status)));
  } else {
    end.exit_code = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace quorvane::testing
