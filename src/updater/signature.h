#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace quorvane::updater {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

// Strict Ed25519 (RFC 8032): S below the group order, R and the key not of small order, R compared byte for
// byte. "Clé publique invalide : {}" when the key is not a point at all, else "Signature du document invalide.".
Status verify_signature(const Ed25519PublicKey& key, const Ed25519Signature& signature, std::string_view message);

}  // namespace quorvane::updater
