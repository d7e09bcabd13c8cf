#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.h"
#include "platform/result.h"
#include "updater/signature.h"

namespace quorvane::updater {

// The Ed25519 public key that signs the manifest and the news feed (RFC 8032 encoding).
using ManifestKey = Ed25519PublicKey;

// The envelope in which the content server publishes every document the launcher trusts.
struct SignedDocument {
  std::uint32_t schema_version{};
  std::string payload;
  std::string signature;
};

constexpr auto json_record(std::type_identity<SignedDocument>) {
  return json::record<SignedDocument>("SignedDocument", json::field("schema_version", &SignedDocument::schema_version),
                                      json::field("payload", &SignedDocument::payload),
                                      json::field("signature", &SignedDocument::signature));
}

// Decodes the built-in manifest key.
Result<ManifestKey> load_public_key();

// Decodes a key in its text form (64 lower-case hexadecimal digits, white space around them ignored).
Result<ManifestKey> parse_public_key(std::string_view text);

// Work that needs nothing but the signed bytes (a digest), done on another thread while the signature is
// checked. Its result must be dropped unless the document opens.
using WhileVerifying = std::function<void(std::string_view signed_bytes)>;

// The envelope's payload text, only if the envelope is well formed and its signature verifies strictly. The
// envelope is read in place, so that a large payload is not decoded beside a copy of itself.
Result<std::string> open_signed_document(std::string signed_document, const ManifestKey& key,
                                         const WhileVerifying& while_verifying = {});

}  // namespace quorvane::updater
