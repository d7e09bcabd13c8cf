#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "selfupdate/launcher_update.h"

namespace quorvane::commands {

class BusyHold;

// True while a long operation (an update, the game, the launcher's installation) runs. Taken by an atomic
// exchange, released by an atomic store, from any thread.
class Busy {
 public:
  // A hold on Busy when it was free; nothing when another operation holds it (Busy stays theirs).
  std::optional<BusyHold> try_take();
  bool held() const noexcept { return flag_.load(); }

 private:
  friend class BusyHold;
  std::atomic<bool> flag_{false};
};

// One operation's hold on Busy, released once: by release() (the game job lets Busy go when the game ends) or
// on destruction, whichever comes first. An empty hold, that of a command that does not take Busy, releases
// nothing. A hold is used by one thread at a time.
class BusyHold {
 public:
  BusyHold() = default;
  BusyHold(BusyHold&& other) noexcept : busy_(std::exchange(other.busy_, nullptr)) {}
  BusyHold& operator=(BusyHold&&) = delete;
  ~BusyHold() { release(); }

  void release() noexcept {
    if (busy_ != nullptr) std::exchange(busy_, nullptr)->flag_.store(false);
  }

 private:
  friend class Busy;
  explicit BusyHold(Busy& taken) : busy_(&taken) {}

  Busy* busy_ = nullptr;
};

inline std::optional<BusyHold> Busy::try_take() {
  if (flag_.exchange(true)) return std::nullopt;
  return BusyHold(*this);
}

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
