/*
 * Upper-case keys let names match without regard to case. find tries the exact spelling first and
 * consults a folder listing only when lstat reports a plain absence; listing_of builds each
 * listing once per folder and caches it in listings_. find then adds the spellings it was asked
 * for in vain to that same listing.
 */
#include "platform/letter_case.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

namespace quorvane::platform {

std::optional<std::string> upper_case_key(std::string_view name) {
  // ICU's macros take int32_t lengths and offsets, so a longer name gets no key and is only ever
  // matched exactly.
  if (name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  std::string key;
  key.reserve(name.size());
  std::int32_t at = 0;
  while (at < length) {
    // Client names are ASCII almost always: no decoding for them.
    if (bytes[at] < 0x80) {
      const char byte = static_cast<char>(bytes[at++]);
      key += byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - ('a' - 'A')) : byte;
      continue;
    }
    UChar32 character = 0;
    U8_NEXT(bytes, at, length, character);
    // U8_NEXT yields a negative value for a malformed or truncated sequence.
    if (character < 0) return std::nullopt;
    char encoded[U8_MAX_LENGTH];
    std::int32_t encoded_length = 0;
    U8_APPEND_UNSAFE(encoded, encoded_length, u_toupper(character));
    key.append(encoded, static_cast<std::size_t>(encoded_length));
  }
  return key;
}

CaseInsensitiveLookup::Entry CaseInsensitiveLookup::find(const std::string& folder, std::string_view name) {
  Entry exact{join_path(folder, name), {}};
  exact.metadata = metadata_no_follow(exact.path);
  // Only ENOENT moves on to the case-insensitive search; EACCES or ENOTDIR, for example, are
  // returned as they are.
  if (exact.metadata || exact.metadata.error().posix_errno != ENOENT) return exact;
  auto key = upper_case_key(name);
  if (!key) return exact;
  Listing* listing = listing_of(folder);
  if (listing == nullptr) return exact;

  // When no entry has the key, the caller's spelling is recorded, so a later find for "Data" after
  // one for "data" returns the "data" path.
  const auto [spellings, absent] = listing->try_emplace(std::move(*key), Spellings{std::string(name)});
  if (absent) return exact;
  if (spellings->second.several) {
    exact.metadata = FileMetadata{.attributes = attribute_reparse_point};
    return exact;
  }
  Entry other{join_path(folder, spellings->second.first), {}};
  other.metadata = metadata_no_follow(other.path);
  return other;
}

CaseInsensitiveLookup::Listing* CaseInsensitiveLookup::listing_of(const std::string& folder) {
  if (const auto known = listings_.find(folder); known != listings_.end()) return &known->second;
  Listing listing;
  const auto listed = list_folder(folder, [&](std::string_view entry) {
    auto key = upper_case_key(entry);
    if (!key) return;
    const auto [spellings, added] = listing.try_emplace(std::move(*key), Spellings{std::string(entry)});
    // A second entry with the same key, such as "Readme" beside "README", marks that key
    // ambiguous.
    if (!added) spellings->second.several = true;
  });
  // A failed listing is not cached, so the next miss in that folder lists it again.
  if (!listed) return nullptr;
  return &listings_.emplace(folder, std::move(listing)).first->second;
}

}  // namespace quorvane::platform
