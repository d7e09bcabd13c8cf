/*
 * Tests Ed25519 signature checking and the opening of signed envelopes. verify_signature is run on
 * RFC 8032 vectors and on forms only a lax verifier would accept: unreduced S, R or key of small
 * order, and non-canonical encodings. It is also compared with libsodium's strict verification on
 * generated inputs. The OpenSignedDocument fixture wraps a TestSigner-signed payload in envelopes.
 * It checks that both openers return the payload, that each refusal has an exact text, and that
 * optional work sees the signed bytes.
 */
#include "updater/signed_document.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/failure_text.h"
#include "support/test_signer.h"
#include "updater/hex.h"

namespace quorvane::updater {
namespace {

// Decodes hex into a key. A failed decode is recorded as a non-fatal failure and still returns the
// zeroed key, so the test goes on.
ManifestKey key_from_hex(std::string_view hex) {
  ManifestKey key{};
  EXPECT_TRUE(decode_lower_hex(hex, key)) << hex;
  return key;
}

Ed25519Signature signature_from_hex(std::string_view hex) {
  Ed25519Signature signature{};
  EXPECT_TRUE(decode_lower_hex(hex, signature)) << hex;
  return signature;
}

// Adds the group order to S (the signature's last 32 bytes, little-endian): the same signature modulo the order,
// which a lax verifier would accept.
Ed25519Signature with_order_added_to_s(Ed25519Signature signature) {
  static constexpr std::uint8_t order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                             0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                             0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  // Byte-wise addition with carry, low byte first. No carry leaves the top byte, because a reduced
  // S plus the order stays below 2^253.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  return signature;
}

// The encoding used below for R and for A in the forgery with S = 0, which the comment there calls
// the neutral point.
constexpr std::string_view identity_point = "0100000000000000000000000000000000000000000000000000000000000000";
// The key the verifier must refuse with "not a point of the curve", as KeyThatIsNotAPoint expects.
constexpr std::string_view not_a_point = "0200000000000000000000000000000000000000000000000000000000000000";

struct Rfc8032Vector {
  std::string_view public_key;
  std::string message;
  std::string_view signature;
};

// Public keys and signatures are hex; messages are raw bytes of length zero, one and two.
const Rfc8032Vector rfc8032_vectors[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe2"
     "4655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "\x72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302ae"
     "eb00d291612bb0c00"},
    {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "\xaf\x82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28"
     "dc027beceea1ec40a"},
};

TEST(VerifySignature, Rfc8032VectorsVerify) {
  for (const auto& v : rfc8032_vectors) {
    EXPECT_TRUE(verify_signature(key_from_hex(v.public_key), signature_from_hex(v.signature), v.message))
        << v.public_key;
  }
}

TEST(VerifySignature, RefusesWhatOnlyALaxVerifierWouldAccept) {
  // Vector 1's one-byte message "\x72" is reused, so the changed message "\x73" differs from it by
  // a single bit.
  const auto& v = rfc8032_vectors[1];
  const ManifestKey key = key_from_hex(v.public_key);
  const Ed25519Signature valid = signature_from_hex(v.signature);

  Ed25519Signature small_order_r = valid;
  // Overwrites R, the first 32 bytes, with the neutral point and leaves S as it was.
  std::copy_n(key_from_hex(identity_point).begin(), 32, small_order_r.begin());

  // With A and R both the neutral point and S = 0, [S]B - [k]A = R holds: only the small-order rule refuses it.
  const Ed25519Signature neutral_forgery = [] {
    // Zero-initialised, so S (bytes 32 to 63) is zero; s[0] = 1 makes R the same bytes as
    // identity_point.
    Ed25519Signature s{};
    s[0] = 1;
    return s;
  }();

  struct Case {
    const char* name;
    ManifestKey key;
    Ed25519Signature signature;
    std::string message;
  };
  const Case cases[] = {
      {"S plus the group order", key, with_order_added_to_s(valid), v.message},
      {"R of small order", key, small_order_r, v.message},
      {"key of small order", key_from_hex(identity_point), neutral_forgery, "any message"},
      {"message changed", key, valid, "\x73"},
      {"another key", key_from_hex(rfc8032_vectors[0].public_key), valid, v.message},
  };
  for (const auto& c : cases) {
    // Lax-only forms and plain mismatches all give the same text, so the message does not reveal
    // which rule refused the input.
    EXPECT_EQ(testing::failure_text(verify_signature(c.key, c.signature, c.message)), "Signature du document invalide.")
        << c.name;
  }
}

// The eight points of small order, and encodings that name some of them only once reduced (y = p + 1 for the
// neutral point, y = p for a point of order 4, the neutral point with its x sign set).
constexpr std::string_view small_order_encodings[] = {
    "0100000000000000000000000000000000000000000000000000000000000000",
    "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000080",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",
    "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05",
    "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85",
    "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    "0100000000000000000000000000000000000000000000000000000000000080",
};

// The verifier checks the strict rules itself and leaves the equation to another library; libsodium's one-call
// verification implements the same strict form, so on every input the two must agree.
TEST(VerifySignature, AgreesWithLibsodiumsStrictVerification) {
  // sodium_init must succeed before the keypair and signing calls; a negative result stops the
  // test.
  ASSERT_GE(sodium_init(), 0);
  struct Input {
    std::string name;
    ManifestKey key;
    Ed25519Signature signature;
    std::string message;
  };
  std::vector<Input> inputs;
  // Eight rounds, each with a fresh keypair and a message of round × 97 copies of one letter, from
  // empty in round 0 to 679 bytes in round 7.
  for (int round = 0; round < 8; ++round) {
    ManifestKey key{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
    crypto_sign_keypair(key.data(), secret.data());
    const std::string message(static_cast<std::size_t>(round) * 97, static_cast<char>('a' + round));
    Ed25519Signature valid{};
    crypto_sign_detached(valid.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret.data());
    inputs.push_back({"valid", key, valid, message});
    inputs.push_back({"S plus the order", key, with_order_added_to_s(valid), message});
    // The flipped bits touch both ends of R (0, 7, 255), both ends of S (256, 511) and one bit
    // inside S. bit / 8 picks the byte and bit % 8 the bit, e.g. bit 300 is bit 4 of byte 37.
    for (const std::size_t bit : {0u, 7u, 255u, 256u, 300u, 511u}) {
      Ed25519Signature flipped = valid;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      inputs.push_back({fmt::format("bit {} flipped", bit), key, flipped, message});
    }
    // Each small-order encoding is added as the R of a valid signature, as the public key, and as
    // the A of two S = 0 forgeries.
    for (const std::string_view point : small_order_encodings) {
      Ed25519Signature small_r = valid;
      std::ranges::copy(key_from_hex(point), small_r.begin());
      inputs.push_back({fmt::format("R = {}", point), key, small_r, message});
      inputs.push_back({fmt::format("A = {}", point), key_from_hex(point), valid, message});
      // S = 0 with R and A of small order: [S]B - [k]A = R holds whenever [k]A happens to be R, which only the
      // small-order rule refuses.
      for (const std::string_view r : {small_order_encodings[0], point}) {
        // All zero, so S = 0. Only R is filled, once with the neutral point and once with the same
        // point used as A.
        Ed25519Signature forged{};
        std::ranges::copy(key_from_hex(r), forged.begin());
        inputs.push_back({fmt::format("forged R = {}, A = {}", r, point), key_from_hex(point), forged, message});
      }
    }
  }
  for (const auto& input : inputs) {
    // crypto_sign_verify_detached returns 0 only when the signature verifies; any other value
    // counts as a refusal.
    const bool by_libsodium = crypto_sign_verify_detached(input.signature.data(),
                                                          reinterpret_cast<const unsigned char*>(input.message.data()),
                                                          input.message.size(), input.key.data()) == 0;
    // Only the accept or refuse decision is compared, since libsodium gives no text to match.
    EXPECT_EQ(verify_signature(input.key, input.signature, input.message).has_value(), by_libsodium) << input.name;
  }
}

TEST(VerifySignature, KeyThatIsNotAPoint) {
  const auto& v = rfc8032_vectors[0];
  // The refusal names the public key and gives the decoder's reason after the French prefix, even
  // though the signature is a genuine one.
  EXPECT_EQ(
      testing::failure_text(verify_signature(key_from_hex(not_a_point), signature_from_hex(v.signature), v.message)),
      "Clé publique invalide : not a point of the curve");
  // Encodings RFC 8032 refuses although each names a point once reduced: y = p (the first value past the field)
  // and y = 2^255 - 1 must not be reduced; x = 0 (y = 1 or y = p - 1) must not carry a sign bit.
  for (const std::string_view key : {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                                     "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
                                     "0100000000000000000000000000000000000000000000000000000000000080",
                                     "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"}) {
    EXPECT_EQ(testing::failure_text(verify_signature(key_from_hex(key), signature_from_hex(v.signature), v.message)),
              "Clé publique invalide : non-canonical point encoding")
        << key;
  }
}

TEST(PublicKey, TextForm) {
  const std::string digits = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const ManifestKey expected = key_from_hex(digits);
  // Surrounding whitespace is trimmed: spaces, tabs, line endings, and the UTF-8 forms of U+3000
  // and U+00A0.
  for (const std::string& text : {digits, digits + "\r\n", " \t" + digits + "\n\n", "\u3000" + digits + "\u00a0"}) {
    EXPECT_EQ(*parse_public_key(text), expected) << text;
  }
  std::string upper = digits;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Refused: uppercase digits, 63 or 65 digits, a non-hex letter, empty text, and a space inside
  // the digits. Every case gets the same text.
  for (const std::string& text : {upper, digits.substr(1), digits + "0", "g" + digits.substr(1), std::string(),
                                  digits.substr(0, 32) + " " + digits.substr(32)}) {
    EXPECT_EQ(testing::failure_text(parse_public_key(text)), "clé publique hexadécimale invalide.") << text;
  }
}

// Only checks that the key built into the program parses.
TEST(PublicKey, BuiltInKeyLoads) { EXPECT_TRUE(load_public_key()); }

class OpenSignedDocument : public ::testing::Test {
 protected:
  // Declared before signature, because members are initialised in declaration order and
  // signature's initialiser signs payload with this signer.
  testing::TestSigner signer;
  const std::string payload = R"({"schema_version":1,"note":"été"})";
  std::string signature = signer.signature_hex(payload);

  // The payload as a JSON string literal, its quotes and backslashes escaped.
  static std::string quoted(std::string_view text) {
    // Escapes only '"' and '\\', the only characters needing escape in the payloads this fixture
    // quotes.
    std::string out = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  std::string envelope(std::string_view version, std::string_view signed_payload, std::string_view sig) const {
    // Fields are in the usual order. The version is inserted as raw JSON text, so a case can put
    // any number there.
    return fmt::format(R"({{"schema_version":{},"payload":{},"signature":"{}"}})", version, quoted(signed_payload),
                       sig);
  }
  Result<std::string> open(std::string_view document) const {
    return open_signed_document(std::string(document), signer.public_key());
  }
};

TEST_F(OpenSignedDocument, AcceptsEveryFormOfAValidEnvelope) {
  const std::string escaped_payload = R"({\"schema_version\":1,\"note\":\"\u00e9t\u00E9\"})";
  // Accepted forms: fields in any order, a JSON array of the three values in order, an escaped
  // payload string, and whitespace around the envelope.
  const std::string documents[] = {
      envelope("1", payload, signature),
      signer.envelope(payload),
      fmt::format(R"({{"signature":"{}","payload":{},"schema_version":1}})", signature, quoted(payload)),
      fmt::format(R"([1,{},"{}"])", quoted(payload), signature),
      fmt::format(R"({{"schema_version":1,"payload":"{}","signature":"{}"}})", escaped_payload, signature),
      " \r\n\t" + envelope("1", payload, signature) + " \r\n\t",
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document);
    EXPECT_EQ(open(document).value_or("<refused>"), payload);
    auto opened = open_signed_document_in_place(document, signer.public_key());
    ASSERT_TRUE(opened) << opened.error();
    // payload() gives a span of char; the next check reads the byte just past its size.
    const std::span<char> bytes = opened->payload();
    EXPECT_EQ(std::string_view(bytes.data(), bytes.size()), payload);
    // Read in place in turn, the payload ends at that NUL.
    EXPECT_EQ(bytes.data()[bytes.size()], '\0');
  }
}

TEST_F(OpenSignedDocument, RefusesWithTheExactText) {
  std::string tampered = payload;
  // Turns the payload's schema_version 1 into 2, so the signature no longer matches the bytes.
  tampered[tampered.find('1')] = '2';
  std::string upper = signature;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A second signer, made with argument 7, whose signatures the fixture's key must refuse.
  const testing::TestSigner other(7);

  struct Case {
    std::string document;
    std::string failure;
  };
  // The second row gets the version text even though its signature is not hex, so the version is
  // checked before the signature is decoded. Hex must be lowercase and of exact length. Structural
  // faults carry the parser's reason with a line and column.
  const Case cases[] = {
      {envelope("2", payload, signature), "Version d’enveloppe signée non prise en charge."},
      {envelope("2", payload, "not hex"), "Version d’enveloppe signée non prise en charge."},
      {envelope("1", payload, upper), "signature hexadécimale invalide."},
      {envelope("1", payload, signature.substr(2)), "signature hexadécimale invalide."},
      {envelope("1", payload, signature + "00"), "signature hexadécimale invalide."},
      {envelope("1", tampered, signature), "Signature du document invalide."},
      {envelope("1", payload, other.signature_hex(payload)), "Signature du document invalide."},
      {R"({"schema_version":1,"payload":"x","signature":"ab","extra":0})",
       "Enveloppe signée invalide : unknown field `extra`, expected one of `schema_version`, `payload`, "
       "`signature` at line 1 column 58"},
      {R"({"schema_version":1,"payload":"x"})",
       "Enveloppe signée invalide : missing field `signature` at line 1 column 34"},
      {R"({"schema_version":1,"payload":"x","payload":"y","signature":"ab"})",
       "Enveloppe signée invalide : duplicate field `payload` at line 1 column 43"},
      {R"([1,"x"])",
       "Enveloppe signée invalide : invalid length 2, expected struct SignedDocument with 3 elements at line 1 "
       "column 7"},
      {envelope("1", payload, signature) + "x", "Enveloppe signée invalide : trailing characters at line 1 column 218"},
      {R"("envelope")",
       "Enveloppe signée invalide : invalid type: string \"envelope\", expected struct SignedDocument at line 1 "
       "column 10"},
      {R"({"schema_version":4294967296,"payload":"x","signature":"ab"})",
       "Enveloppe signée invalide : invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::failure_text(open(c.document)), c.failure) << c.document;
}

TEST_F(OpenSignedDocument, WorkDoneWhileVerifyingSeesTheSignedBytes) {
  std::string seen;
  // The work gets the bytes being verified; here it keeps a copy so the test can compare them.
  const auto copy_bytes = [&](std::string_view bytes) { seen = bytes; };
  EXPECT_EQ(open_signed_document(signer.envelope(payload), signer.public_key(), copy_bytes).value_or("<refused>"),
            payload);
  EXPECT_EQ(seen, payload);

  // The caller drops the work of a document that does not open; the failure is the document's own.
  std::string tampered = payload;
  tampered[tampered.find('1')] = '2';
  EXPECT_EQ(
      testing::failure_text(open_signed_document(envelope("1", tampered, signature), signer.public_key(), copy_bytes)),
      "Signature du document invalide.");
  // The work ran on the tampered payload even though the signature was then refused.
  EXPECT_EQ(seen, tampered);

  // Work that throws leaves the check to end before the exception goes on.
  const auto throwing = [](std::string_view) { throw std::runtime_error("digest failed"); };
  // The (void) cast discards a result that is never produced; the work's own exception type must
  // come out unchanged.
  EXPECT_THROW((void)open_signed_document(signer.envelope(payload), signer.public_key(), throwing), std::runtime_error);
}

TEST_F(OpenSignedDocument, RefusesAKeyThatIsNotAPoint) {
  // A genuinely signed envelope is used, so only the key can cause this refusal, and it is
  // reported with the decoder's reason.
  EXPECT_EQ(testing::failure_text(open_signed_document(signer.envelope(payload), key_from_hex(not_a_point))),
            "Clé publique invalide : not a point of the curve");
}

}  // namespace
}  // namespace quorvane::updater
