#pragma once

// Certificates made at test time with OpenSSL, so that no key or certificate is ever committed.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

namespace quorvane::testing {

struct X509Free {
  void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using Certificate = std::unique_ptr<X509, X509Free>;
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;

// A server's certificate and its private key.
struct ServerIdentity {
  Certificate certificate;
  PrivateKey key;
};

// A root certification authority of its own (P-256, valid from an hour ago for a day).
class TestAuthority {
 public:
  TestAuthority();

  // The authority's certificate in PEM, as a client adds it to its trusted roots.
  std::string certificate_pem() const;
  // A certificate for the host name (its subject alternative name), signed by this authority.
  ServerIdentity issue_server_certificate(std::string_view host) const;

 private:
  PrivateKey key_;
  Certificate certificate_;
};

}  // namespace quorvane::testing
