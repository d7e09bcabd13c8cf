#pragma once

// The small publication that scripts/run serves to a demo build of the launcher: a client whose Wow.exe is a
// script that plays for a few seconds, and signed news.

#include <cstddef>
#include <string>
#include <vector>

#include "support/publisher.h"

namespace quorvane::demo {

// The demo client, with `small_files` more small files beside it (a client of many files, whose synchronisation
// reports a burst of progress).
std::vector<testing::ClientFile> demo_client(std::size_t small_files = 0);

// The file whose download the server holds for a moment, so that the progress can be seen.
inline constexpr std::string_view slow_file = "Data/common.MPQ";

std::string demo_news();

}  // namespace quorvane::demo
