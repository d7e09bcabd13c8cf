#pragma once

// The small publication that scripts/run serves to a demo build of the launcher: a client whose Wow.exe is a
// script that plays for a few seconds, and signed news.

#include <string>
#include <vector>

#include "support/publisher.h"

namespace quorvane::demo {

std::vector<testing::ClientFile> demo_client();

// The file whose download the server holds for a moment, so that the progress can be seen.
inline constexpr std::string_view slow_file = "Data/common.MPQ";

std::string demo_news();

}  // namespace quorvane::demo
