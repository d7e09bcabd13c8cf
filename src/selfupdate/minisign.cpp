/*
 * Checks a minisign signature of a byte buffer with libsodium's Ed25519. verify_minisign decodes
 * both base64 settings into UTF-8 text. It parses the two-line public-key file and the four-line
 * signature file into fixed-size arrays. It then requires matching key identifiers, a valid
 * signature over the data (or over its BLAKE2b-512 digest for the prehashed kind), and a valid
 * global signature over the signature bytes followed by the trusted comment. Each step returns its
 * own failure text at the first thing that does not hold.
 */
#include "selfupdate/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/utf8.h"

namespace quorvane::selfupdate {
namespace {

using KeyId = std::array<unsigned char, 8>;

// The key line's payload after its two algorithm bytes: the 8-byte identifier, then the Ed25519
// public key.
struct PublicKey {
  KeyId id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

// The second line's payload after its two algorithm bytes, the third line's text and the decoded
// fourth line; prehashed is set only for the "ED" algorithm.
struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  // The third line after its prefix, without its line end; the global signature covers these bytes
  // exactly.
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

// Only the prefixes are checked; whatever follows the untrusted one is ignored.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Strict decoding with the standard alphabet and padding, with no characters ignored;
// sodium_base642bin reports where it stopped, and anything left after that point refuses the whole
// text. For 12 characters the buffer is 12 bytes, of which at most 9 are filled.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  // Shrinks the buffer to the bytes actually decoded.
  bytes.resize(length);
  return bytes;
}

// The text of a base64 setting or release member, which must itself be UTF-8 text.
Result<std::string> decode_text(std::string_view base64, std::string_view what) {
  auto bytes = decode_base64(base64);
  if (!bytes) return std::unexpected(fmt::format("the {} is not valid base64", what));
  std::string text(bytes->begin(), bytes->end());
  std::string storage;
  // The text counts as UTF-8 only when valid_utf8 hands back a view starting at the text's own
  // buffer; any other view, such as one into storage, refuses it.
  if (platform::valid_utf8(text, storage).data() != text.data()) {
    return std::unexpected(fmt::format("the {} cannot be decoded: it is not UTF-8 text", what));
  }
  return text;
}

// The lines of a minisign file; a line ends at LF, a CR before it is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    // When no LF remains, the rest is the last line and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

// A base64 line of exactly `size` bytes.
template <std::size_t size>
std::optional<std::array<unsigned char, size>> decode_fixed(std::string_view line) {
  const auto bytes = decode_base64(line);
  // Any other decoded length, shorter or longer, is refused, so callers can copy from fixed
  // offsets.
  if (!bytes || bytes->size() != size) return std::nullopt;
  std::array<unsigned char, size> fixed{};
  std::copy(bytes->begin(), bytes->end(), fixed.begin());
  return fixed;
}

// Requires exactly two lines: an untrusted-comment line, then base64 of 2 algorithm bytes, the
// 8-byte identifier and the key. A third line makes it fail, but a trailing LF does not.
Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  const auto bytes = lines.size() == 2 && lines[0].starts_with(untrusted_prefix)
                         ? decode_fixed<2 + 8 + crypto_sign_PUBLICKEYBYTES>(lines[1])
                         : std::nullopt;
  if (!bytes) return std::unexpected("the update key is not a minisign public key");
  // A key accepts only "Ed"; signatures also accept "ED".
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::unexpected("the update key is not an Ed25519 key");
  PublicKey key;
  // The identifier starts at offset 2 and the key at offset 10.
  std::copy_n(bytes->begin() + 2, key.id.size(), key.id.begin());
  std::copy_n(bytes->begin() + 2 + key.id.size(), key.key.size(), key.key.begin());
  return key;
}

// Four lines in order: untrusted comment, base64 of algorithm, key identifier and signature,
// trusted comment, then base64 of the global signature alone.
Result<Signature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  const auto malformed = [] { return std::unexpected("the signature is not a minisign signature"); };
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
    return malformed();
  }
  const auto bytes = decode_fixed<2 + 8 + crypto_sign_BYTES>(lines[1]);
  const auto global = decode_fixed<crypto_sign_BYTES>(lines[3]);
  if (!bytes || !global) return malformed();
  Signature signature;
  // The first two decoded bytes are read as characters: "ED" marks a signature over a digest of
  // the data, and "Ed" marks one over the data itself.
  const std::string_view algorithm(reinterpret_cast<const char*>(bytes->data()), 2);
  if (algorithm != "Ed" && algorithm != "ED") return std::unexpected("the signature's algorithm is not supported");
  signature.prehashed = algorithm == "ED";
  std::copy_n(bytes->begin() + 2, signature.key_id.size(), signature.key_id.begin());
  std::copy_n(bytes->begin() + 2 + signature.key_id.size(), signature.signature.size(), signature.signature.begin());
  signature.trusted_comment = lines[2].substr(trusted_prefix.size());
  signature.global_signature = *global;
  return signature;
}

// As minisign shows it: the identifier read as a little-endian number, in upper-case hexadecimal.
std::string key_id_text(const KeyId& id) {
  std::string text;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) text += fmt::format("{:02X}", *byte);
  return text;
}

// True only when libsodium accepts the detached signature of these bytes under the key.
bool verifies(const std::array<unsigned char, crypto_sign_BYTES>& signature, const unsigned char* message,
              std::size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

}  // namespace

Status verify_minisign(std::string_view public_key_base64, std::string_view signature_base64,
                       std::span<const std::byte> data) {
  // Negative only on failure; a repeat call after a successful one returns 1 and passes.
  if (sodium_init() < 0) return std::unexpected("the signature checker could not start");
  auto key_text = decode_text(public_key_base64, "update key");
  if (!key_text) return forward_failure(key_text);
  auto key = parse_public_key(*key_text);
  if (!key) return forward_failure(key);
  auto signature_text = decode_text(signature_base64, "signature");
  if (!signature_text) return forward_failure(signature_text);
  auto signature = parse_signature(*signature_text);
  if (!signature) return forward_failure(signature);

  // Compared before any cryptography, so a signature from another key is reported with both
  // identifiers.
  if (signature->key_id != key->id) {
    return std::unexpected(fmt::format("the signature was made with another key: key {} instead of {}",
                                       key_id_text(signature->key_id), key_id_text(key->id)));
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // Sized to crypto_generichash_BYTES_MAX, so the unkeyed BLAKE2b digest below is 64 bytes.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  if (signature->prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes, data.size(), nullptr, 0);
    // From here bytes points at the digest, so the check below covers those 64 bytes instead of
    // the data.
    bytes = digest.data();
  }
  if (!verifies(signature->signature, bytes, signature->prehashed ? digest.size() : data.size(), *key)) {
    return std::unexpected("the signature does not match the downloaded file");
  }
  // The global message is the raw signature bytes followed directly by the trusted comment, with
  // no separator.
  std::string global_message(signature->signature.begin(), signature->signature.end());
  global_message += signature->trusted_comment;
  if (!verifies(signature->global_signature, reinterpret_cast<const unsigned char*>(global_message.data()),
                global_message.size(), *key)) {
    return std::unexpected("the signature's trusted comment does not match its global signature");
  }
  return {};
}

}  // namespace quorvane::selfupdate
