/*
 * Checks the SHA-256 helpers against known digests, both through the one-shot sha256_hex and
 * through a Sha256 object fed in chunks and read with finish_hex.
 */
#include "updater/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane::updater {
namespace {

struct DigestCase {
  std::string input;
  const char* hex;
};

// FIPS 180-4 example messages, plus a text holding a NUL byte, which a C-string path would cut short.
TEST(Sha256, KnownDigests) {
  const DigestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string("a\0b", 3), "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
  };
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input;
}

TEST(Sha256, FedInPiecesEqualsWhole) {
  const std::string million(1'000'000, 'a');
  Sha256 hash;
  // A million bytes arrive as 244 chunks of 4096 and a last one of 576 (1,000,000 − 244 × 4096),
  // which substr clips without going past the end. The digest must match hashing the whole text at
  // once.
  for (std::size_t offset = 0; offset < million.size(); offset += 4096) {
    hash.update(std::string_view(million).substr(offset, 4096));
  }
  EXPECT_EQ(hash.finish_hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace quorvane::updater
