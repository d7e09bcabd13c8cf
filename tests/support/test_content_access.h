#pragma once

// The command tests' definitions of the jobs' content access (commands/content_access.h), linked in place of the
// program's: every job's client reaches the test content server and trusts its authority, and the manifest key
// is the default test publisher's.

#include <string>

#include "support/test_http_client.h"
#include "support/content_server.h"

namespace quorvane::testing {

// Jobs started from now on reach this server.
void serve_jobs_from(const ContentServer& server);
// The same for a program that was given the server's port and authority.
void serve_jobs_from(testing::TestOverrides client);

// Jobs started from now on break down: building their client throws std::runtime_error with this text.
void break_jobs_with(std::string what);

}  // namespace quorvane::testing
