// The input is a news feed payload; the harness signs it with its own key so that every check after the
// signature is reached, then holds an accepted feed to what the page relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/reader.h"
#include "support/test_signer.h"
#include "updater/news.h"

namespace {

void check_invariants(const quorvane::updater::NewsFeed& feed, const quorvane::testing::TestSigner& signer) {
  using quorvane::updater::check_news_text;
  if (feed.schema_version != 1 || feed.updated_at.size() != 10) std::abort();
  if (feed.items.empty() || feed.items.size() > 6) std::abort();
  for (const std::string* text : {&feed.hero.eyebrow, &feed.hero.title, &feed.hero.summary, &feed.hero.cta}) {
    if (!check_news_text(*text, 240)) std::abort();
  }
  for (const auto& item : feed.items) {
    // The page puts the slug into an address: nothing but [a-z0-9-] may come through.
    if (item.slug.empty() || item.slug.size() > 100 || item.published_at.size() != 10) std::abort();
    if (!std::ranges::all_of(item.slug,
                             [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; })) {
      std::abort();
    }
    if (!check_news_text(item.category, 40) || !check_news_text(item.title, 100) ||
        !check_news_text(item.summary, 320)) {
      std::abort();
    }
  }
  // The reply is one line of JSON that reads back, strictly, to the same feed, and that the feed's own
  // checks accept again.
  const std::string reply = quorvane::updater::serialize_news_feed(feed);
  if (std::ranges::any_of(reply, [](char c) { return static_cast<unsigned char>(c) < 0x20; })) std::abort();
  auto read_back = quorvane::json::read_record<quorvane::updater::NewsFeed>(reply);
  if (!read_back || *read_back != feed) std::abort();
  auto verified_again = quorvane::updater::verify_news(signer.envelope(reply), signer.public_key());
  if (!verified_again || *verified_again != feed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const quorvane::testing::TestSigner signer;
  const std::string payload(reinterpret_cast<const char*>(data), size);
  auto feed = quorvane::updater::verify_news(signer.envelope(payload), signer.public_key());
  if (feed) check_invariants(*feed, signer);
  return 0;
}
