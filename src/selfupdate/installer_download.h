#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "http/client.h"
#include "selfupdate/launcher_update.h"
#include "selfupdate/updater_failure.h"

namespace quorvane::selfupdate {

// Hears the download as it arrives.
class DownloadListener {
 public:
  // For each received chunk, before it is kept; `announced` is the answer's Content-Length, when it reads as one.
  virtual void on_chunk(std::size_t length, std::optional<std::uint64_t> announced) = 0;
  // Once the whole body has arrived, before anything checks it.
  virtual void on_finished() = 0;

 protected:
  ~DownloadListener() = default;
};

// No launcher comes anywhere near this; a larger body is refused before memory grows further.
inline constexpr std::size_t installer_size_limit = std::size_t{1} << 30;

// Downloads the release's installer into memory, and only there: nothing of it reaches the disk here.
// Failures: `download_status`, "`Download request failed with status: 404 Not Found`"; `http_client` for a
// request that fails, a body cut off or stalled for 60 s, or one larger than `max_size`.
UpdaterResult<std::vector<std::byte>> download_installer(http::HttpClient& client, const LauncherUpdate& update,
                                                         DownloadListener& listener,
                                                         std::size_t max_size = installer_size_limit);

}  // namespace quorvane::selfupdate
