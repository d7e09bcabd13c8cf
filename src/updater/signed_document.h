#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/record.h"
#include "platform/result.h"
#include "updater/signature.h"

namespace quorvane::updater {

// The Ed25519 public key that signs the manifest and the news feed (RFC 8032 encoding).
using ManifestKey = Ed25519PublicKey;

// The envelope in which the content server publishes every document the launcher trusts. Read in place, its
// payload is a view of the signed text where the payload was decoded.
struct SignedDocument {
  std::uint32_t schema_version{};
  std::string_view payload;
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

// A signed text whose envelope opened: the payload lies inside it, decoded where it stood and followed by a NUL
// byte, so that it can be read in place in turn; the rest of the text is overwritten.
struct OpenedDocument {
  std::string signed_text;
  std::size_t payload_offset = 0;
  std::size_t payload_size = 0;

  std::span<char> payload() { return std::span(signed_text).subspan(payload_offset, payload_size); }
};

// The envelope's payload, only if the envelope is well formed and its signature verifies strictly. The envelope is
// read in place, so that a large payload is neither decoded beside a copy of itself nor copied out of it.
Result<OpenedDocument> open_signed_document_in_place(std::string signed_document, const ManifestKey& key,
                                                     const WhileVerifying& while_verifying = {});

// The same, with the payload text copied out.
Result<std::string> open_signed_document(std::string signed_document, const ManifestKey& key,
                                         const WhileVerifying& while_verifying = {});

}  // namespace quorvane::updater
