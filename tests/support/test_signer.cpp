/*
 * Derives an Ed25519 key pair from a 32-byte seed, or from one byte repeated 32 times. It signs
 * payloads into compact JSON envelopes of schema version 1, with the signature in lower-case hex.
 */
#include "support/test_signer.h"

#include <sodium.h>

#include <cstdlib>

#include "json/writer.h"
#include "updater/hex.h"

namespace quorvane::testing {

TestSigner::TestSigner(std::uint8_t seed)
    : TestSigner([seed] {
        std::array<std::uint8_t, 32> seed_bytes{};
        seed_bytes.fill(seed);
        return seed_bytes;
      }()) {}

TestSigner::TestSigner(const std::array<std::uint8_t, 32>& seed) {
  // The key arrays are sized 32 and 64 by hand; this assertion holds those sizes to libsodium's.
  static_assert(crypto_sign_SECRETKEYBYTES == 64 && crypto_sign_SEEDBYTES == 32);
  if (sodium_init() < 0) std::abort();
  crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
}

std::string TestSigner::signature_hex(std::string_view bytes) const {
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       secret_key_.data());
  return updater::encode_lower_hex(signature);
}

std::string TestSigner::envelope(std::string_view payload) const {
  return json::write_compact(updater::SignedDocument{1, payload, signature_hex(payload)});
}

}  // namespace quorvane::testing
