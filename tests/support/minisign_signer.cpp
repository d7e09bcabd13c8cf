/*
 * Builds minisign public key and signature files from an Ed25519 key pair derived from one
 * repeated seed byte. The constructor fixes the key pair and an eight-byte key identifier.
 * public_key_file and signature_file put that identifier in front of the key or the signature,
 * base64 the result and place the comment lines around it. A signature file holds two signatures:
 * one over the data or its BLAKE2b-512 digest, and a global one over that signature followed by
 * the trusted comment.
 */
#include "support/minisign_signer.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cstdlib>

namespace quorvane::testing {
namespace {

std::string as_text(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::array<unsigned char, crypto_sign_BYTES> sign(std::string_view message, const std::array<std::uint8_t, 64>& key) {
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), key.data());
  return signature;
}

}  // namespace

std::string base64(std::string_view bytes) {
  // The encoded length counts the terminating NUL that sodium writes. That NUL is removed below,
  // so empty input gives an empty string.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the terminating NUL
  return text;
}

MinisignSigner::MinisignSigner(std::uint8_t seed) {
  if (sodium_init() < 0) std::abort();
  std::array<unsigned char, crypto_sign_SEEDBYTES> seed_bytes{};
  seed_bytes.fill(seed);
  crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed_bytes.data());
  // Seed 3 gives identifier bytes 3, 4, ..., 10. The cast wraps, so seed 250 gives 250 to 255,
  // then 0 and 1.
  for (std::size_t index = 0; index < key_id_.size(); ++index) key_id_[index] = static_cast<std::uint8_t>(seed + index);
}

std::string MinisignSigner::public_key_file() const {
  std::string id;
  // The identifier is printed from the last byte to the first, so bytes 3 to 10 read
  // 0A09080706050403.
  for (auto byte = key_id_.rbegin(); byte != key_id_.rend(); ++byte) id += fmt::format("{:02X}", *byte);
  const std::string key_line = "Ed" + as_text(key_id_.data(), key_id_.size()) + as_text(public_key_.data(), 32);
  return fmt::format("untrusted comment: minisign public key {}\n{}\n", id, base64(key_line));
}

std::string MinisignSigner::signature_file(std::string_view data, Kind kind, std::string_view trusted_comment) const {
  std::string signed_bytes(data);
  // Prehashed files sign the 64-byte BLAKE2b digest and are marked "ED"; legacy files sign the
  // data itself and are marked "Ed".
  if (kind == Kind::prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    signed_bytes = as_text(digest.data(), digest.size());
  }
  const auto signature = sign(signed_bytes, secret_key_);
  const std::string line = (kind == Kind::prehashed ? "ED" : "Ed") + as_text(key_id_.data(), key_id_.size()) +
                           as_text(signature.data(), signature.size());
  // The global signature binds the trusted comment to the first signature, so changing either one
  // breaks it.
  const auto global = sign(as_text(signature.data(), signature.size()) + std::string(trusted_comment), secret_key_);
  return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                     base64(line), trusted_comment, base64(as_text(global.data(), global.size())));
}

}  // namespace quorvane::testing
