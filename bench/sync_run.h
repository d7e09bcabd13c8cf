#pragma once

// The measured side of the synchronisation benchmarks, run in a process of its own so that its peak memory is
// its own: verify the manifest from a file, then time sync_client alone.

namespace quorvane::bench {

// Arguments: client folder, signed manifest file, nginx port, authority PEM file, repair (0 or 1), result file.
// Writes "<seconds of sync_client> <peak KiB until sync_client> <peak KiB of sync_client> <changed files>" to the
// result file: this process's own peak resident memory while it read and verified the manifest, then while
// sync_client ran (counted from what was held when it began). Returns the exit code.
int run_sync(int argc, char** argv);

}  // namespace quorvane::bench
