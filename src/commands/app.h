#pragma once

#include <string>
#include <string_view>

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

// The application handle: the window and the managed state, alive until the process ends. Every command
// receives it; jobs reach the page (events) and `Busy` through it from any thread.
struct App {
  explicit App(Shell& window) : shell(window) {}

  Shell& shell;
  Busy busy;
  PendingLauncherUpdate pending_launcher_update;
  Runtime runtime;
};

}  // namespace quorvane::commands
