/*
 * Uses OpenSSL to create a self-signed P-256 root authority and server certificates signed by it,
 * each certificate and key owned by a unique_ptr. new_certificate fills in the common fields and
 * the subject, add_extension attaches one extension in the context of an issuer, and sign seals
 * the certificate with SHA-256. Every extension must be added before sign, because the signature
 * covers them. Any failing OpenSSL step throws std::runtime_error naming that step.
 */
#include "support/test_certificates.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <stdexcept>

namespace quorvane::testing {
namespace {

void check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + step + " failed");
}

PrivateKey new_key() {
  PrivateKey key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  // The context names the issuer so that an authority key identifier can be taken from the
  // issuer's certificate.
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "extension");
  const int added = X509_add_ext(certificate, extension, -1);
  // X509_add_ext keeps its own copy, so this one is freed whether or not adding succeeded.
  X509_EXTENSION_free(extension);
  check(added == 1, "adding an extension");
}

// issuer == nullptr makes a self-signed certificate.
Certificate new_certificate(std::string_view common_name, EVP_PKEY* key, X509* issuer) {
  Certificate certificate(X509_new());
  check(certificate != nullptr, "X509_new");
  X509* x = certificate.get();
  std::uint64_t serial = 0;
  check(RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial) == 1, "serial");
  // Shifting the random serial right by one bit keeps it positive and below 2^63. The certificate
  // is valid from 3600 seconds ago until 24 hours from now.
  check(X509_set_version(x, X509_VERSION_3) == 1 &&
            ASN1_INTEGER_set_uint64(X509_get_serialNumber(x), serial >> 1) == 1 &&
            X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr &&
            X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600) != nullptr && X509_set_pubkey(x, key) == 1,
        "certificate fields");
  X509_NAME* name = X509_get_subject_name(x);
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.data()),
                                   static_cast<int>(common_name.size()), -1, 0) == 1,
        "subject");
  // A self-signed certificate names its own subject as its issuer.
  check(X509_set_issuer_name(x, issuer != nullptr ? X509_get_subject_name(issuer) : name) == 1, "issuer");
  return certificate;
}

void sign(X509* certificate, EVP_PKEY* key) { check(X509_sign(certificate, key, EVP_sha256()) > 0, "signing"); }

}  // namespace

TestAuthority::TestAuthority() : key_(new_key()) {
  certificate_ = new_certificate("Quorvane test root", key_.get(), nullptr);
  X509* x = certificate_.get();
  add_extension(x, x, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(x, x, NID_key_usage, "critical,keyCertSign,cRLSign");
  // The server certificates' authority key identifier refers to this subject key identifier.
  add_extension(x, x, NID_subject_key_identifier, "hash");
  sign(x, key_.get());
}

std::string TestAuthority::certificate_pem() const {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  check(bio != nullptr && PEM_write_bio_X509(bio.get(), certificate_.get()) == 1, "PEM writing");
  char* data = nullptr;
  // The data pointer belongs to the memory BIO, so it is copied into the string before the BIO is
  // freed.
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

ServerIdentity TestAuthority::issue_server_certificate(std::string_view host) const {
  // The certificate starts empty and is filled in below, with a fresh key of its own.
  ServerIdentity identity{nullptr, new_key()};
  identity.certificate = new_certificate(host, identity.key.get(), certificate_.get());
  X509* x = identity.certificate.get();
  const std::string alternative_name = "DNS:" + std::string(host);
  add_extension(x, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_extension(x, certificate_.get(), NID_key_usage, "critical,digitalSignature");
  add_extension(x, certificate_.get(), NID_ext_key_usage, "serverAuth");
  add_extension(x, certificate_.get(), NID_subject_alt_name, alternative_name.c_str());
  add_extension(x, certificate_.get(), NID_subject_key_identifier, "hash");
  add_extension(x, certificate_.get(), NID_authority_key_identifier, "keyid");
  // The certificate is signed with the authority's key, not the server's, after all extensions are
  // added.
  sign(x, key_.get());
  return identity;
}

}  // namespace quorvane::testing
