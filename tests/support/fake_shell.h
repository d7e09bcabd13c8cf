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
};

class FakeShell final : public commands::Shell {
 public:
  void emit(std::string_view event, std::string_view json_payload) noexcept override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), std::string(json_payload)});
  }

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
};

// How a call was answered.
struct Answer {
  bool resolved = false;
  std::string json;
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
  explicit RecordingReply(std::shared_ptr<AnswerSlot> slot) : slot_(std::move(slot)) {}
  void resolve(std::string json) override { slot_->set({true, std::move(json)}); }
  void reject(std::string json) override { slot_->set({false, std::move(json)}); }

 private:
  std::shared_ptr<AnswerSlot> slot_;
};

// A call of `name` with the argument object `args_json`, and the slot its answer lands in.
inline std::pair<commands::Call, std::shared_ptr<AnswerSlot>> make_call(std::string name, std::string args_json) {
  auto slot = std::make_shared<AnswerSlot>();
  return {commands::Call{std::move(name), std::move(args_json), std::make_unique<RecordingReply>(slot)}, slot};
}

}  // namespace quorvane::testing
