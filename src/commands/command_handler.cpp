#include "commands/command_handler.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "commands/command_table.h"
#include "commands/replies.h"

namespace quorvane::commands {
namespace {

// What is escaping, in the words of the failure records. Called only while an exception is handled.
std::string what_escaped() {
  try {
    throw;
  } catch (const std::exception& escaped) {
    return fmt::format("la tâche s’est arrêtée sur une exception : {}", escaped.what());
  } catch (...) {
    return "la tâche s’est arrêtée sur une exception inconnue";
  }
}

void answer(ReplyChannel& channel, Reply reply) {
  if (reply) {
    channel.resolve(std::move(*reply));
  } else {
    channel.reject(std::move(reply.error()));
  }
}

// Rejects the call with the command's record of what is escaping. Should that reply fail as well, the call stays
// unanswered: nothing is left to answer with.
void reject_escaped(const Command& command, ReplyChannel& channel) noexcept {
  try {
    channel.reject(write_command_error(command.failures.broken_down(what_escaped())));
  } catch (...) {
  }
}

// A call whose arguments were read and whose hold on Busy was taken, until its work has answered it.
class RunningCall final : public Job {
 public:
  RunningCall(const Command& command, Call call, BusyHold busy, Work work) noexcept
      : command_(command), call_(std::move(call)), busy_(std::move(busy)), work_(std::move(work)) {}

  void run(std::exception_ptr not_started) noexcept override {
    try {
      if (not_started) std::rethrow_exception(not_started);
      Reply reply = work_(busy_);
      // Before the reply, so that the page never hears the answer while Busy still stands.
      busy_.release();
      answer(*call_.reply, std::move(reply));
    } catch (...) {
      busy_.release();
      reject_escaped(command_, *call_.reply);
    }
  }

 private:
  const Command& command_;
  Call call_;
  BusyHold busy_;
  Work work_;
};

// Everything here runs on the main thread and never blocks, so calls take Busy in the order the page sent them.
void dispatch(App& app, const Command& command, Call& call) noexcept {
  try {
    auto work = command.work(app, Arguments(command.name, call.args_json));
    if (!work) return answer(*call.reply, std::unexpected(write_json_string(work.error())));
    auto busy = command.busy == BusyUse::taken ? app.busy.try_take() : std::optional(BusyHold());
    // Refused, Busy left to the operation that set it.
    if (!busy) return answer(*call.reply, rejection(updater::classify_error(std::string(busy_refusal))));
    if (command.dispatch == Dispatch::at_once) {
      return RunningCall(command, std::move(call), std::move(*busy), std::move(*work)).run(nullptr);
    }
    app.runtime.start(std::make_unique<RunningCall>(command, std::move(call), std::move(*busy), std::move(*work)));
  } catch (...) {
    // Thrown before the call was handed over: it is still here, and Busy, if taken, is let go already.
    reject_escaped(command, *call.reply);
  }
}

}  // namespace

bool command_handler(App& app, Call& call) {
  const auto table = command_table();
  const auto command =
      std::ranges::find_if(table, [&](const Command& candidate) { return candidate.name == call.name; });
  if (command == table.end()) return false;
  dispatch(app, *command, call);
  return true;
}

}  // namespace quorvane::commands
