#pragma once

// The one shape of every command, declared as a row of the command table: its name, where it runs, whether it
// takes `Busy`, how it reads the page's arguments into its work, and how its failures are worded for the page.
// The dispatcher reads the arguments, takes `Busy`, and runs the work or starts it as a job, all on the main
// thread; the work ends with the call's reply, given once `Busy` has been let go. Nothing is retried or logged
// here: the error record is the only report.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "commands/app.h"
#include "commands/arguments.h"
#include "platform/result.h"
#include "updater/errors.h"

namespace quorvane::commands {

// How a call is answered: the JSON value that resolves the page's promise, or the one that rejects it (an error
// record, or the dispatcher's plain-text refusal).
using Reply = std::expected<std::string, std::string>;

// A command's work, its arguments bound: given the call's hold on `Busy`, it answers with the reply.
using Work = std::move_only_function<Reply(BusyHold& busy)>;

enum class Dispatch {
  at_once,     // on the main thread, answered before the dispatcher returns (the folder dialog)
  own_thread,  // a blocking job on a thread of its own, answered at the end of that thread
};

enum class BusyUse { untouched, taken };

// How a command words its failures. A command of the failure-text vocabulary fails with one French failure text,
// which classify_error makes a record of; the launcher's own update fails with an UpdaterFailure, which
// map_updater_error makes one of. Work that did not complete (an exception escaped it, its thread could not be
// started, its reply could not be written) is worded in the same vocabulary: the command's join-failure template
// filled with what escaped, or an updater failure of kind `other` whose text is what escaped.
struct FailureWording {
  enum class Vocabulary { failure_text, launcher_update } vocabulary;
  std::string_view join_failure;  // "{}" receives what escaped; failure texts only

  updater::CommandError broken_down(std::string what_escaped) const;
};

constexpr FailureWording failure_text(std::string_view join_failure) {
  return {FailureWording::Vocabulary::failure_text, join_failure};
}
inline constexpr FailureWording launcher_update_failure{FailureWording::Vocabulary::launcher_update, {}};

struct Command {
  std::string_view name;
  Dispatch dispatch;
  BusyUse busy;
  // Reads the page's arguments in the command's order and binds them to its work; a refusal is the dispatcher's
  // plain text. Runs on the main thread and never blocks.
  Result<Work> (*work)(App& app, const Arguments& arguments);
  FailureWording failures;
};

// The failure text of a long operation refused because another one holds `Busy`.
inline constexpr std::string_view busy_refusal = "Une opération est déjà en cours.";

// The reply that rejects the call with this error record.
std::unexpected<std::string> rejection(const updater::CommandError& error);

// The reply of a job of the failure-text vocabulary: its result as `write` gives it, or the record of its
// failure text.
template <class T, class Write>
Reply reply_of(Result<T> result, Write write) {
  if (!result) return rejection(updater::classify_error(std::move(result.error())));
  return write(*result);
}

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
  if (!value) return forward_failure(value);
  auto others = read_in_order(arguments, rest...);
  if (!others) return forward_failure(others);
  return std::tuple_cat(std::tuple<First>(std::move(*value)), std::move(*others));
}

// The work `job(busy, values...)`, the values read from the page's arguments in the order of the keys.
template <class Job, class... Values>
Result<Work> bind_arguments(const Arguments& arguments, Job job, Argument<Values>... keys) {
  auto values = read_in_order(arguments, keys...);
  if (!values) return forward_failure(values);
  return Work([job = std::move(job), values = std::move(*values)](BusyHold& busy) mutable {
    return std::apply([&](auto&... value) { return job(busy, std::move(value)...); }, values);
  });
}

}  // namespace quorvane::commands
