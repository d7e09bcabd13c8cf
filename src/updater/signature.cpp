#include "updater/signature.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <array>

namespace quorvane::updater {
namespace {

Failure invalid_key(std::string_view description) { return fmt::format("Clé publique invalide : {}", description); }

// The y coordinate, little-endian, without the sign bit of x.
std::array<std::uint8_t, 32> y_of(const Ed25519PublicKey& key) {
  std::array<std::uint8_t, 32> y = key;
  y[31] &= 0x7f;
  return y;
}

// RFC 8032 decoding refuses a y coordinate of p = 2^255 - 19 or above, and x = 0 (y = 1 or y = p - 1) written
// with its sign bit set; libsodium's point addition lets both through.
bool is_canonical_encoding(const Ed25519PublicKey& key) {
  static constexpr std::array<std::uint8_t, 32> p_minus_one = {
      0xec, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
  static constexpr std::array<std::uint8_t, 32> one = {1};
  const auto y = y_of(key);
  // Compared from the most significant byte down.
  if (std::lexicographical_compare(p_minus_one.rbegin(), p_minus_one.rend(), y.rbegin(), y.rend())) return false;
  const bool x_sign = (key[31] & 0x80) != 0;
  return !(x_sign && (y == one || y == p_minus_one));
}

// Whether the key's bytes name a point of the curve at all. Small order is left to the verifier, so that such
// a key is refused like any signature that cannot be trusted.
Status check_key_decodes(const Ed25519PublicKey& key) {
  if (!is_canonical_encoding(key)) return std::unexpected(invalid_key("non-canonical point encoding"));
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
