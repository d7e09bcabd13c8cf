// The input is the text of a minisign signature file, as a release would carry it once decoded. Whatever it
// holds, it must never verify data that the tests' key did not sign.
#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "selfupdate/minisign.h"
#include "support/minisign_signer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::testing::MinisignSigner signer(9);
  static const std::string key = quorvane::testing::base64(signer.public_key_file());
  const std::string signature = quorvane::testing::base64(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string unsigned_data = "data that no signature in the corpus covers";
  if (quorvane::selfupdate::verify_minisign(key, signature, std::as_bytes(std::span(unsigned_data)))) std::abort();
  return 0;
}
