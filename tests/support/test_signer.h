#pragma once

// A publisher's key pair made for the tests, so that no test ever needs the production private key.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/signed_document.h"

namespace quorvane::testing {

class TestSigner {
 public:
  // The same seed gives the same key pair; the default seed is fixed so fuzz runs are reproducible.
  explicit TestSigner(std::uint8_t seed = 0);
  // The key pair of a 32-byte Ed25519 seed, such as one made at random for the demo publication.
  explicit TestSigner(const std::array<std::uint8_t, 32>& seed);

  const updater::ManifestKey& public_key() const { return public_key_; }
  // 128 lower-case hexadecimal digits of the Ed25519 signature over the bytes.
  std::string signature_hex(std::string_view bytes) const;
  // A compact envelope of schema version 1 carrying the payload and its signature.
  std::string envelope(std::string_view payload) const;

 private:
  updater::ManifestKey public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace quorvane::testing
