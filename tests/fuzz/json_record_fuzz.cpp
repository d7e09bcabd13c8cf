// Any bytes are read as a two-level record, from a text kept and from one read in place, which must agree to the
// byte, refusals included. Whatever is accepted must survive both writers: written and read again, it reads
// equal. A crash, a sanitizer report or an abort here is a fault of the reader or writers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/reader.h"
#include "json/record.h"
#include "json/writer.h"

namespace {

namespace json = quorvane::json;

struct Entry {
  std::string path;
  std::uint64_t size{};
  std::optional<std::uint32_t> mode;

  bool operator==(const Entry&) const = default;
};

constexpr auto json_record(std::type_identity<Entry>) {
  return json::record<Entry>("Entry", json::field("path", &Entry::path), json::field("size", &Entry::size),
                             json::field("mode", &Entry::mode));
}

struct Document {
  std::uint32_t version{};
  bool stable{};
  std::optional<std::string> label;
  std::vector<Entry> entries;
  std::vector<std::vector<std::string>> groups;

  bool operator==(const Document&) const = default;
};

constexpr auto json_record(std::type_identity<Document>) {
  return json::record<Document>("Document", json::field("version", &Document::version),
                                json::field("stable", &Document::stable), json::field("label", &Document::label),
                                json::field("entries", &Document::entries), json::field("groups", &Document::groups));
}

void expect_reads_back(const Document& document, const std::string& text) {
  const auto again = json::read_record<Document>(text);
  if (!again || *again != document) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = json::read_record<Document>(text);
  std::string given_up(text);
  if (json::read_record_in_place<Document>(given_up) != document) std::abort();
  if (!document) {
    // Every refusal says where it happened.
    if (document.error().find(" at line ") == std::string::npos) std::abort();
    return 0;
  }
  expect_reads_back(*document, json::write_compact(*document));
  expect_reads_back(*document, json::write_pretty(*document));
  return 0;
}
