#include "updater/signed_document.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <future>

#include "built_in_settings.h"
#include "json/reader.h"
#include "updater/hex.h"
#include "updater/signature.h"

namespace quorvane::updater {
namespace {

// Unicode white space, not only ASCII: the key text is trimmed the way any text setting would be.
std::string_view trim_unicode_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

Failure invalid_hex(std::string_view what) { return fmt::format("{} hexadécimale invalide.", what); }

}  // namespace

Result<ManifestKey> parse_public_key(std::string_view text) {
  ManifestKey key{};
  if (!decode_lower_hex(trim_unicode_white_space(text), key)) return std::unexpected(invalid_hex("clé publique"));
  return key;
}

Result<ManifestKey> load_public_key() { return parse_public_key(settings::MANIFEST_KEY); }

Result<OpenedDocument> open_signed_document_in_place(std::string signed_document, const ManifestKey& key,
                                                     const WhileVerifying& while_verifying) {
  auto envelope = json::read_record_in_place<SignedDocument>(signed_document);
  if (!envelope) return std::unexpected(fmt::format("Enveloppe signée invalide : {}", envelope.error()));
  if (envelope->schema_version != 1) return std::unexpected("Version d’enveloppe signée non prise en charge.");

  Ed25519Signature signature{};
  if (!decode_lower_hex(envelope->signature, signature)) return std::unexpected(invalid_hex("signature"));

  const std::string_view signed_bytes = envelope->payload;
  // The check stays on this thread, where the bytes it hashes were just decoded; the future waits for the other
  // work to end even when the check throws.
  std::future<void> other_work;
  if (while_verifying) other_work = std::async(std::launch::async, [&] { while_verifying(signed_bytes); });
  Status verified = verify_signature(key, signature, signed_bytes);
  if (other_work.valid()) other_work.get();
  if (!verified) return forward_failure(verified);
  const auto offset = static_cast<std::size_t>(signed_bytes.data() - signed_document.data());
  // Decoded in place, the payload is followed by the NUL that ends every string so decoded.
  return OpenedDocument{std::move(signed_document), offset, signed_bytes.size()};
}

Result<std::string> open_signed_document(std::string signed_document, const ManifestKey& key,
                                         const WhileVerifying& while_verifying) {
  auto opened = open_signed_document_in_place(std::move(signed_document), key, while_verifying);
  if (!opened) return forward_failure(opened);
  const std::span<const char> payload = opened->payload();
  return std::string(payload.begin(), payload.end());
}

}  // namespace quorvane::updater
