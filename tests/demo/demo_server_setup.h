#pragma once

// What the demo's content servers share: how they tell whoever started them where to find them, and how they wait
// to be stopped.

#include <signal.h>

#include <initializer_list>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "support/content_server.h"

namespace quorvane::demo {

// Prints "<program>: <text>" to the error output; returns the exit status of a failed start.
int fail(std::string_view program, std::string_view text);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

bool write_file(const std::string& path, std::string_view content);

// Writes <folder>/authority.pem, the authority to trust, then <folder>/port, the local port of the content host:
// whoever waits for the port finds both.
bool announce(const testing::ContentServer& server, const std::string& folder);

// Prints one line "request <path>" on the standard output for each request the server receives, as it comes, until
// stopped: whoever started the server sees what the launcher asks for.
void print_requests(const testing::ContentServer& server, std::stop_token stopping);

// Blocks the signals in the calling thread and in every thread it starts afterwards, so that only sigwait on the
// returned set receives them. Called before any thread starts.
sigset_t take_signals(std::initializer_list<int> signals);

}  // namespace quorvane::demo
