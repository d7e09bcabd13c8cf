#pragma once

// Verified manifests for the tests of everything that only ever receives one: the status, the synchronisation,
// the formerly managed files, the graphics runtime.

#include <cstdint>
#include <string>

#include "updater/manifest.h"

namespace quorvane::testing {

// A manifest that passes every check: version "3.3.5a-12", sequence 42, the required files in the mixed
// case a publisher writes (Wow.exe, Data/common.MPQ, ...), each with the digest of "content".
updater::Manifest valid_manifest();

// Lists one more file, keeping file_count and total_size consistent.
void add_file(updater::Manifest& manifest, std::string path, std::uint64_t size = 0);

// The manifest signed with a test key and run through verify_manifest, as a download would give it. A
// manifest that fails a check throws with the failure text, which the test then reports.
updater::VerifiedManifest verified(const updater::Manifest& manifest);

}  // namespace quorvane::testing
