#pragma once

#include "commands/app.h"
#include "commands/call.h"

namespace quorvane::commands {

// The one handler of the page's calls, run on the main thread. True when the name is one of the commands: the
// call was then taken and will be answered, whatever escapes its steps. False otherwise: the call is left as it
// was, for the shell to refuse with "Command {} not found".
bool command_handler(App& app, Call& call);

}  // namespace quorvane::commands
