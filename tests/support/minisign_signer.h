#pragma once

// A minisign key pair made for the tests, signing as the minisign tool does, so that no test needs the launcher's
// update key. Files come as their text; the release description and the build carry the base64 of that text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::testing {

std::string base64(std::string_view bytes);

class MinisignSigner {
 public:
  enum class Kind { prehashed, legacy };

  // The same seed gives the same key pair and key identifier.
  explicit MinisignSigner(std::uint8_t seed = 0);

  // "untrusted comment: minisign public key <ID>", then the key line.
  std::string public_key_file() const;
  std::string signature_file(std::string_view data, Kind kind = Kind::prehashed,
                             std::string_view trusted_comment = "timestamp:1700000000\tfile:launcher") const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

}  // namespace quorvane::testing
