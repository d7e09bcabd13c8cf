#pragma once

#include <string>
#include <string_view>

#include "commands/launcher_update_replies.h"
#include "commands/managed_state.h"
#include "commands/runtime.h"
#include "updater/event_sink.h"

namespace quorvane::commands {

// What the folder dialog answered: nothing, a local path (the system's bytes), or a file address.
struct FolderAnswer {
  enum class Kind { nothing, local_path, file_address };
  Kind kind = Kind::nothing;
  std::string value;
};

// The window as the commands see it. The shell implements it; the tests give a fake.
class Shell : public updater::EventSink {
 public:
  // Opens the folder dialog and waits until it closes. Called on the main thread only; meanwhile no other
  // call is dispatched and no event reaches the page.
  virtual FolderAnswer pick_folder(std::string_view title) = 0;

 protected:
  ~Shell() = default;
};

// The application handle: the window, the managed state and the launcher's own updater, alive until the process
// ends. Every command receives it; jobs reach the page (events) and `Busy` through it from any thread.
struct App {
  // A test may give the runtime a thread start that fails.
  explicit App(Shell& window, Runtime::ThreadStart start_thread = Runtime::start_thread)
      : shell(window), runtime(start_thread) {}

  Shell& shell;
  Busy busy;
  PendingLauncherUpdate pending_launcher_update;
  // What every check and installation of the launcher's own update starts from, copied for each call; tests
  // give theirs.
  selfupdate::SelfUpdater self_updater = launcher_self_updater();
  Runtime runtime;
};

}  // namespace quorvane::commands
