#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/client.h"
#include "http/response_head.h"
#include "platform/result.h"
#include "updater/client_folder.h"
#include "updater/manifest.h"
#include "updater/pause.h"

namespace quorvane::updater {

// Told of every step of a download: the message for the player and the bytes of this object held so far.
using DownloadReport = std::function<void(std::string_view message, std::uint64_t bytes_held)>;

// Fetches one object into its partial file beside the target (resuming what an earlier attempt or run left),
// verifies its size and SHA-256, then atomically moves it over the target. The target is never written
// directly.
Status download_object(http::HttpClient& client, const ClientDir& client_dir, std::string_view object_base_url,
                       const FileEntry& entry, const DownloadReport& report, const Sleeper& sleep = sleep_for_real);

// target + ".velk.part." + sha256: a partial of an older version of a file is never resumed for a newer one.
LocalPath partial_path(const LocalPath& target, std::string_view sha256);

// GET with Accept-Encoding identity, and Range "bytes=<offset>-" when offset > 0.
http::Request object_request(std::string_view object_url, std::uint64_t offset);

// Accepts a 206 answer only when its Content-Range starts at offset and names the object's size.
Status check_content_range(const http::ResponseHead& head, std::uint64_t offset, std::uint64_t size);

}  // namespace quorvane::updater
