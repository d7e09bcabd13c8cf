#pragma once

// The two client versions of the crash test and the player's own files: a previous version installed in the
// folder, and a new one whose files partly differ (same size with other bytes, another size, new files in new
// folders), which drops a file and two formerly managed files. A few dozen files, some of a few MiB, all
// generated from fixed seeds so that every run sees the same bytes.

#include <vector>

#include "support/publisher.h"

namespace quorvane::testing {

struct ClientVersions {
  std::vector<ClientFile> previous;
  std::vector<ClientFile> next;
  // Files of the player that no manifest lists: screenshots, settings, notes, also inside managed folders.
  std::vector<ClientFile> player_files;
};

ClientVersions crash_test_versions();

}  // namespace quorvane::testing
