#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/result.h"

extern char** environ;

namespace quorvane::platform {
namespace {

// A posix_spawn object, destroyed on leaving only if its initialisation succeeded.
template <class Object, int (*initialise)(Object*), int (*destroy)(Object*)>
struct SpawnObject {
  Object object;
  int error;
  SpawnObject() : error(initialise(&object)) {}
  ~SpawnObject() {
    if (error == 0) destroy(&object);
  }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
};

using FileActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using Attributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Windows completes a relative program path from the launcher's own working folder; posix_spawn would look it up
// from the folder the program starts in, after the change of folder.
Result<std::string> from_launchers_folder(const std::string& program) {
  if (program.starts_with('/')) return program;
  const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
  if (!folder) return std::unexpected(os_error_text(errno));
  return join_path(folder.get(), program);
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::string& program, const std::string& working_folder) {
  // The system would read either text only up to its first NUL byte and start something else.
  if (holds_nul(program) || holds_nul(working_folder)) return std::unexpected(os_error_text(EINVAL));
  auto path = from_launchers_folder(program);
  if (!path) return forward_failure(path);

  FileActions files;
  if (files.error != 0) return std::unexpected(os_error_text(files.error));
  // Only the standard streams go to the game: the launcher's own connections and files stay its own.
  if (const int error = posix_spawn_file_actions_addchdir_np(&files.object, working_folder.c_str()); error != 0) {
    return std::unexpected(os_error_text(error));
  }
  if (const int error = posix_spawn_file_actions_addclosefrom_np(&files.object, 3); error != 0) {
    return std::unexpected(os_error_text(error));
  }

  Attributes attributes;
  if (attributes.error != 0) return std::unexpected(os_error_text(attributes.error));
  // The job's thread may block signals or the launcher ignore some; the game starts as a new program does, with
  // every signal at its default and none blocked.
  sigset_t no_signals;
  sigset_t every_signal;
  sigemptyset(&no_signals);
  sigfillset(&every_signal);
  const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (const int error = posix_spawnattr_setflags(&attributes.object, flags); error != 0) {
    return std::unexpected(os_error_text(error));
  }
  posix_spawnattr_setsigmask(&attributes.object, &no_signals);
  posix_spawnattr_setsigdefault(&attributes.object, &every_signal);

  char* const arguments[] = {const_cast<char*>(path->c_str()), nullptr};
  pid_t id = 0;
  if (const int error = posix_spawn(&id, path->c_str(), &files.object, &attributes.object, arguments, environ);
      error != 0) {
    return std::unexpected(os_error_text(error));
  }
  return ChildProcess{id};
}

Status ChildProcess::wait() {
  int status = 0;
  for (;;) {
    if (::waitpid(id_, &status, 0) == id_) return {};
    if (errno != EINTR) return std::unexpected(os_error_text(errno));
  }
}

}  // namespace quorvane::platform
