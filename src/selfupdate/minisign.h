#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace quorvane::selfupdate {

// Verifies data against a minisign signature file with a minisign public-key file, each given as the base64 of
// its whole text, as the release description and the build carry them. Both signature kinds are accepted: the
// prehashed one (over the BLAKE2b-512 digest of the data) and the legacy one (over the data itself); the key
// identifiers must match, and the global signature must cover the signature and its trusted comment. The
// failure says which of these did not hold.
Status verify_minisign(std::string_view public_key_base64, std::string_view signature_base64,
                       std::span<const std::byte> data);

}  // namespace quorvane::selfupdate
