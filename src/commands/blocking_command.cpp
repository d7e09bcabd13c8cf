/*
 * Rejects a call with a failure text's error record, and words the sentence of a job that did not
 * complete.
 */
#include "commands/blocking_command.h"

#include <fmt/format.h>

#include "updater/errors.h"

namespace quorvane::commands {

void reject_with_failure(Call& call, Failure failure) {
  call.reply->reject(write_command_error(updater::classify_error(std::move(failure))));
}

Failure job_failure(std::string_view join_failure, std::string_view description) {
  // fmt::runtime because the template is not a literal, so its format is checked only here, when
  // the call runs.
  return fmt::format(fmt::runtime(join_failure), description);
}

}  // namespace quorvane::commands
