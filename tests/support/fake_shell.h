#pragma once

// The window as the command tests see it: events recorded in order, the folder dialog answering what the test
// set, and reply channels that a test can wait on.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/app.h"
#include "commands/call.h"

namespace quorvane::testing {

struct RecordedEvent {
  std::string name;
  std::string payload;
  // Whether the watched Busy flag stood when the event was emitted (false when none is watched).
  bool busy = false;
};

class FakeShell final : public commands::Shell {
 public:
  void emit(std::string_view event, std::string_view json_payload) noexcept override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::string(json_payload), watched_busy_ && watched_busy_->held()});
  }

  // Records with every event whether this flag stood at that moment.
  void watch_busy(const commands::Busy& busy) { watched_busy_ = &busy; }

  commands::FolderAnswer pick_folder(std::string_view title) override {
    std::lock_guard lock(mutex_);
    dialog_titles_.emplace_back(title);
    return folder_answer;
  }

  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<std::string> dialog_titles() const {
    std::lock_guard lock(mutex_);
    return dialog_titles_;
  }

  commands::FolderAnswer folder_answer;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
  std::vector<std::string> dialog_titles_;
  const commands::Busy* watched_busy_ = nullptr;
};

// How a call was answered.
struct Answer {
  bool resolved = false;
  std::string json;
  // Whether the watched Busy flag stood when the answer was given (false when none is watched).
  bool busy = false;
};

// The shared end of a reply channel: the test keeps it and waits on it while the command holds the channel.
class AnswerSlot {
 public:
  void set(Answer answer) {
    {
      std::lock_guard lock(mutex_);
      answers_.push_back(std::move(answer));
    }
    changed_.notify_all();
  }

  // The answer, once it came; std::nullopt after `limit` without one.
  std::optional<Answer> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return !answers_.empty(); })) return std::nullopt;
    return answers_.front();
  }

  bool answered() const {
    std::lock_guard lock(mutex_);
    return !answers_.empty();
  }

  // Every answer given: a channel must be answered exactly once.
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
};

class RecordingReply final : public commands::ReplyChannel {
 public:
  RecordingReply(std::shared_ptr<AnswerSlot> slot, const commands::Busy* watched_busy)
      : slot_(std::move(slot)), watched_busy_(watched_busy) {}
  void resolve(std::string json) override { slot_->set({true, std::move(json), busy()}); }
  void reject(std::string json) override { slot_->set({false, std::move(json), busy()}); }

 private:
  bool busy() const { return watched_busy_ && watched_busy_->held(); }

  std::shared_ptr<AnswerSlot> slot_;
  const commands::Busy* watched_busy_;
};

// A call of `name` with the argument object `args_json`, and the slot its answer lands in; the answer records
// whether `watched_busy`, when given, stood at that moment.
inline std::pair<commands::Call, std::shared_ptr<AnswerSlot>> make_call(std::string name, std::string args_json,
                                                                        const commands::Busy* watched_busy = nullptr) {
  auto slot = std::make_shared<AnswerSlot>();
  return {commands::Call{std::move(name), std::move(args_json), std::make_unique<RecordingReply>(slot, watched_busy)},
          slot};
}

}  // namespace quorvane::testing
