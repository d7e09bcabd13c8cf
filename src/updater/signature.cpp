#include "updater/signature.h"

#include <fmt/format.h>
#include <sodium.h>

namespace quorvane::updater {
namespace {

Failure invalid_key(std::string_view description) { return fmt::format("Clé publique invalide : {}", description); }

// RFC 8032 decoding refuses a y coordinate of p = 2^255 - 19 or above.
bool is_canonical_y(const Ed25519PublicKey& key) {
  if ((key[31] & 0x7f) != 0x7f) return true;
  for (std::size_t i = 1; i < 31; ++i) {
    if (key[i] != 0xff) return true;
  }
  return key[0] < 0xed;
}

// Whether the key's bytes name a point of the curve at all. Small order is left to the verifier, so that such
// a key is refused like any signature that cannot be trusted.
Status check_key_decodes(const Ed25519PublicKey& key) {
  if (!is_canonical_y(key)) return std::unexpected(invalid_key("non-canonical point encoding"));
  // Point addition decodes both operands and fails only when one is not on the curve.
  std::array<std::uint8_t, crypto_core_ed25519_BYTES> sum{};
  if (crypto_core_ed25519_add(sum.data(), key.data(), key.data()) != 0) {
    return std::unexpected(invalid_key("not a point of the curve"));
  }
  return {};
}

}  // namespace

Status verify_signature(const Ed25519PublicKey& key, const Ed25519Signature& signature, std::string_view message) {
  static_assert(crypto_sign_BYTES == 64 && crypto_sign_PUBLICKEYBYTES == 32);
  if (sodium_init() < 0) return std::unexpected("Signature du document invalide.");
  if (auto decoded = check_key_decodes(key); !decoded) return decoded;
  // libsodium's detached verification is the strict form described above.
  if (crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.data()) != 0) {
    return std::unexpected("Signature du document invalide.");
  }
  return {};
}

}  // namespace quorvane::updater
