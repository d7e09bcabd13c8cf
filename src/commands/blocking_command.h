#pragma once

// The one shape of every command whose work runs as a blocking job: read the page's arguments in the command's
// order, take `Busy` when the command needs it, hand the job to the runtime, release `Busy` once the job has
// ended, then answer with the result, the failure text's error record, or the command's own sentence for a job
// that did not complete. Nothing is retried or logged here: the error record is the only report.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/app.h"
#include "commands/arguments.h"
#include "commands/call.h"
#include "commands/replies.h"
#include "platform/result.h"

namespace quorvane::commands {

inline constexpr std::string_view busy_refusal = "Une opération est déjà en cours.";

// A call's hold on `Busy`. The flag is released by one atomic store, by whichever of the job and the task comes
// first: the game job lets it go when the game ends, and the task then leaves alone an operation that took it
// since. A hold made without a flag (a command that does not take `Busy`) releases nothing.
class BusyHold {
 public:
  BusyHold() = default;
  explicit BusyHold(Busy& taken) : busy_(&taken) {}
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;

  void release() noexcept {
    if (busy_ != nullptr && !released_.exchange(true)) busy_->flag.store(false);
  }

 private:
  Busy* busy_ = nullptr;
  std::atomic<bool> released_{false};
};

template <class T>
struct BlockingCommand {
  std::string_view name;
  bool takes_busy;
  // The failure text of a job that did not complete; {} receives the runtime's description of what escaped.
  std::string_view join_failure;
  std::string (*write_result)(const T&);
};

// A page argument, read as a JSON string or a JSON boolean by the type of its value.
template <class V>
struct Argument {
  std::string_view key;
};

inline Result<std::string> read_argument(const Arguments& arguments, Argument<std::string> argument) {
  return arguments.string(argument.key);
}

inline Result<bool> read_argument(const Arguments& arguments, Argument<bool> argument) {
  return arguments.boolean(argument.key);
}

// The values in the order given, up to the first refusal.
inline Result<std::tuple<>> read_in_order(const Arguments&) { return std::tuple<>{}; }

template <class First, class... Rest>
Result<std::tuple<First, Rest...>> read_in_order(const Arguments& arguments, Argument<First> first,
                                                 Argument<Rest>... rest) {
  auto value = read_argument(arguments, first);
  if (!value) return std::unexpected(std::move(value.error()));
  auto others = read_in_order(arguments, rest...);
  if (!others) return std::unexpected(std::move(others.error()));
  return std::tuple_cat(std::tuple<First>(std::move(*value)), std::move(*others));
}

// Rejects the call with the error record of the failure text.
void reject_with_failure(Call& call, Failure failure);

// The command's sentence for a job that did not complete.
Failure job_failure(std::string_view join_failure, std::string_view description);

// Runs the call: `job(hold, values...)` is the job, given the call's hold on `Busy` and the argument values
// (keys in the order of the command table).
template <class T, class Job, class... Values>
void run_blocking_command(App& app, Call call, const BlockingCommand<T>& command, Job job, Argument<Values>... keys) {
  auto values = read_in_order(Arguments(command.name, call.args_json), keys...);
  if (!values) {
    call.reply->reject(write_json_string(values.error()));
    return;
  }
  std::shared_ptr<BusyHold> hold;
  if (!command.takes_busy) {
    hold = std::make_shared<BusyHold>();
  } else if (app.busy.flag.exchange(true)) {
    // Busy belongs to the operation that set it and stays set.
    reject_with_failure(call, Failure(busy_refusal));
    return;
  } else {
    hold = std::make_shared<BusyHold>(app.busy);
  }
  app.runtime.spawn_blocking<T>(
      [job = std::move(job), hold, values = std::move(*values)]() mutable {
        return std::apply([&](auto&... value) { return job(*hold, std::move(value)...); }, values);
      },
      [&command, hold, call = std::move(call)](JobOutcome<T> outcome) mutable {
        // Before the reply, so that the page never hears the answer while Busy still stands.
        hold->release();
        if (!outcome) {
          reject_with_failure(call, job_failure(command.join_failure, outcome.error().description));
        } else if (!*outcome) {
          reject_with_failure(call, std::move(outcome->error()));
        } else {
          call.reply->resolve(command.write_result(**outcome));
        }
      });
}

}  // namespace quorvane::commands
