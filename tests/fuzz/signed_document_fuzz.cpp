// Hostile envelopes against a fixed key: the reader and the verifier must refuse cleanly, never crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "updater/signed_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::updater::ManifestKey key =
      *quorvane::updater::parse_public_key("3c9442f1ebf6da86684e5725887f6c5b4124a11289b363ad3ad0312c24525c18");
  (void)quorvane::updater::open_signed_document(std::string(reinterpret_cast<const char*>(data), size), key);
  return 0;
}
