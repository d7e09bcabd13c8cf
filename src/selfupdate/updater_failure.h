#pragma once

#include <expected>
#include <string>

namespace quorvane::selfupdate {

// A failure of the launcher's own update: what kind of thing went wrong, and the English text that says it (the
// updater's own sentence, or that of the library beneath it).
struct UpdaterFailure {
  enum class Kind {
    no_release_description,  // the release description was not answered with a 2xx status
    http_client,             // request not sent, connection, TLS, stall, body cut off or not JSON
    download_status,         // the installer's download answered with a status outside 200 to 299
    signature,               // the signature, the key or their encoding refused
    not_an_installer,        // the verified download is not an installer this build can run
    invalid_release,         // the release description does not read as one
    no_platform_entry,       // the release description offers nothing for this platform
    other,                   // writing, unpacking or starting the installer, restarting, a job that broke down
  };
  Kind kind;
  std::string text;
};

template <class T>
using UpdaterResult = std::expected<T, UpdaterFailure>;

// The kind of download that is neither an installer nor an archive holding one.
inline constexpr const char* invalid_binary_format = "invalid updater binary format";

}  // namespace quorvane::selfupdate
