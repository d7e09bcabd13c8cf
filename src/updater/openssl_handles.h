#pragma once

// Owning handles for the OpenSSL objects the updater creates.

#include <openssl/evp.h>

#include <memory>

namespace quorvane::updater {

struct OpensslFree {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};

using DigestContext = std::unique_ptr<EVP_MD_CTX, OpensslFree>;
using PublicKeyHandle = std::unique_ptr<EVP_PKEY, OpensslFree>;

}  // namespace quorvane::updater
