#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "selfupdate/launcher_update.h"

namespace quorvane::commands {

// True while a long operation (an update, the game, the launcher's installation) runs. Taken by an atomic
// exchange, released by an atomic store.
struct Busy {
  std::atomic<bool> flag{false};
};

// A mutex around a value that stays unusable once a holder left by an exception, as the value may be half
// changed: every later lock reports the poison instead of handing the value out.
template <class T>
class PoisonableLock {
 public:
  // Runs `fn(value)` under the lock and returns what it returns, or std::nullopt when the lock is poisoned.
  // An exception of `fn` poisons the lock and passes through.
  template <class Fn>
  auto with(Fn&& fn) -> std::optional<std::invoke_result_t<Fn&, T&>> {
    std::lock_guard guard(mutex_);
    if (poisoned_) return std::nullopt;
    struct Poisoner {
      bool& poisoned;
      bool armed = true;
      ~Poisoner() {
        if (armed) poisoned = true;
      }
    } poisoner{poisoned_};
    auto result = fn(value_);
    poisoner.armed = false;
    return result;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

// The newer launcher found by the last successful check, taken by the installation.
using PendingLauncherUpdate = PoisonableLock<std::optional<selfupdate::LauncherUpdate>>;

}  // namespace quorvane::commands
