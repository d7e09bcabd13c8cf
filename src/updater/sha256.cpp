/*
 * Wraps an OpenSSL EVP digest context behind a private Context, so the header needs no OpenSSL
 * include. Construct, call update as often as needed, then call finish_hex once. sha256_hex does
 * all three for a single buffer.
 */
#include "updater/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <new>

#include "updater/hex.h"
#include "updater/openssl_handles.h"

namespace quorvane::updater {

struct Sha256::Context {
  DigestContext ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  // Only allocation can fail here; treat it as the allocation failure it is.
  if (!context_->ctx || EVP_DigestInit_ex(context_->ctx.get(), EVP_sha256(), nullptr) != 1) {
    throw std::bad_alloc();
  }
}

// Defaulted here, where Context is complete, because unique_ptr's deleter needs the full type.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(context_->ctx.get(), bytes.data(), bytes.size()); }

std::string Sha256::finish_hex() {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx.get(), digest.data(), &length);
  return encode_lower_hex(digest);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish_hex();
}

}  // namespace quorvane::updater
