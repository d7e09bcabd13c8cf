// Arbitrary bytes as a URL, alone and against an https and a file base. Whatever parses must serialise
// to text that parses back to the very same text, as the URL Standard promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "url/url.h"

namespace {

using quorvane::url::Url;

Url parsed_base(std::string_view text) {
  // The bases are fixed valid URLs; a failure here is a parser fault like any other.
  auto url = quorvane::url::parse(text);
  if (!url) std::abort();
  return std::move(*url);
}

void check(const quorvane::Result<Url>& url) {
  if (!url) return;
  const std::string href = quorvane::url::href(*url);
  const auto again = quorvane::url::parse(href);
  if (!again || quorvane::url::href(*again) != href) std::abort();
  // The other serialisations must not trip on anything the parser produced.
  quorvane::url::origin(*url);
  quorvane::url::host(*url);
  quorvane::url::path_text(*url);
  quorvane::url::search(*url);
  quorvane::url::hash(*url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Url https_base = parsed_base("https://user:pass@content.example:8443/a/b/c?q#f");
  static const Url file_base = parsed_base("file:///C:/dir/file");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(quorvane::url::parse(input));
  check(quorvane::url::parse(input, &https_base));
  check(quorvane::url::parse(input, &file_base));
  return 0;
}
