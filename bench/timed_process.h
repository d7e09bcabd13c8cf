#pragma once

// Runs a command to its end and measures its wall time.

#include <string>
#include <vector>

namespace quorvane::bench {

struct ProcessTimes {
  double seconds = 0;
};

// argv[0] is looked up in PATH. Standard output goes to /dev/null unless output_file names a file. Throws when
// the command cannot start or does not exit with 0.
ProcessTimes run_timed(const std::vector<std::string>& argv, const std::string& output_file = "/dev/null");

}  // namespace quorvane::bench
