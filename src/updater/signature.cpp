#include "updater/signature.h"

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "updater/openssl_handles.h"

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

using Point = std::array<std::uint8_t, crypto_core_ed25519_BYTES>;

// Whether the bytes decode to a point of the curve, without judging their encoding.
bool decodes(const Point& point) {
  Point sum{};
  // Point addition decodes both operands and fails only when one is not on the curve.
  return crypto_core_ed25519_add(sum.data(), point.data(), point.data()) == 0;
}

// Whether the key's bytes name a point of the curve at all. Small order is left to the verifier, so that such
// a key is refused like any signature that cannot be trusted.
Status check_key_decodes(const Ed25519PublicKey& key) {
  if (!is_canonical_encoding(key)) return std::unexpected(invalid_key("non-canonical point encoding"));
  if (!decodes(key)) return std::unexpected(invalid_key("not a point of the curve"));
  return {};
}

// For a point that decodes: whether multiplying it by the cofactor 8 gives the neutral point.
bool has_small_order(const Point& point) {
  Point multiple = point;
  for (int doubling = 0; doubling < 3; ++doubling) {
    Point doubled{};
    crypto_core_ed25519_add(doubled.data(), multiple.data(), multiple.data());
    multiple = doubled;
  }
  static constexpr Point neutral = {1};
  return multiple == neutral;
}

// S is below the group order exactly when reducing it modulo the order leaves it unchanged.
bool is_reduced_scalar(std::span<const std::uint8_t, 32> s) {
  std::array<std::uint8_t, crypto_core_ed25519_NONREDUCEDSCALARBYTES> wide{};
  std::ranges::copy(s, wide.begin());
  std::array<std::uint8_t, crypto_core_ed25519_SCALARBYTES> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  return std::ranges::equal(reduced, s);
}

// [S]B - [k]A = R, k the SHA-512 of R, A and the message reduced modulo the order, R compared byte for byte.
// OpenSSL's Ed25519 computes exactly this; its SHA-512 runs about twice as fast as libsodium's portable one, and
// hashing the message is nearly all the work for a manifest of several megabytes.
bool equation_holds(const Ed25519PublicKey& key, const Ed25519Signature& signature, std::string_view message) {
  const PublicKeyHandle public_key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const DigestContext context(EVP_MD_CTX_new());
  if (!public_key || !context) throw std::bad_alloc();
  const bool holds = EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, public_key.get()) == 1 &&
                     EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                                      reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  // A refusal leaves its reason in this thread's OpenSSL error queue, where the next TLS call on the thread
  // would take it for its own.
  if (!holds) ERR_clear_error();
  return holds;
}

}  // namespace

Status verify_signature(const Ed25519PublicKey& key, const Ed25519Signature& signature, std::string_view message) {
  static_assert(crypto_sign_BYTES == 64 && crypto_sign_PUBLICKEYBYTES == 32);
  if (sodium_init() < 0) return std::unexpected("Signature du document invalide.");
  if (auto decoded = check_key_decodes(key); !decoded) return decoded;
  Point r{};
  std::ranges::copy(std::span(signature).first<32>(), r.begin());
  // The strict rules, checked here whatever the library that computes the equation checks on its own: OpenSSL's
  // lets points of small order through.
  if (!is_reduced_scalar(std::span(signature).last<32>()) || !decodes(r) || has_small_order(r) ||
      has_small_order(key) || !equation_holds(key, signature, message)) {
    return std::unexpected("Signature du document invalide.");
  }
  return {};
}

}  // namespace quorvane::updater
