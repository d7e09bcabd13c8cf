#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "http/client.h"
#include "json/record.h"
#include "platform/result.h"
#include "updater/signed_document.h"

namespace quorvane::updater {

// The feature block above the news grid.
struct NewsHero {
  std::string eyebrow;
  std::string title;
  std::string summary;
  std::string cta;

  bool operator==(const NewsHero&) const = default;
};

constexpr auto json_record(std::type_identity<NewsHero>) {
  return json::record<NewsHero>("NewsHero", json::field("eyebrow", &NewsHero::eyebrow),
                                json::field("title", &NewsHero::title), json::field("summary", &NewsHero::summary),
                                json::field("cta", &NewsHero::cta));
}

// One news card; the page appends the slug to its article address.
struct NewsItem {
  std::string slug;
  std::string category;
  std::string title;
  std::string summary;
  std::string published_at;

  bool operator==(const NewsItem&) const = default;
};

constexpr auto json_record(std::type_identity<NewsItem>) {
  return json::record<NewsItem>("NewsItem", json::field("slug", &NewsItem::slug),
                                json::field("category", &NewsItem::category), json::field("title", &NewsItem::title),
                                json::field("summary", &NewsItem::summary),
                                json::field("published_at", &NewsItem::published_at));
}

// The signed editorial feed shown beside the game. The declaration order is also the order written for the
// page.
struct NewsFeed {
  std::uint32_t schema_version{};
  std::string updated_at;
  NewsHero hero;
  std::vector<NewsItem> items;

  bool operator==(const NewsFeed&) const = default;
};

constexpr auto json_record(std::type_identity<NewsFeed>) {
  return json::record<NewsFeed>("NewsFeed", json::field("schema_version", &NewsFeed::schema_version),
                                json::field("updated_at", &NewsFeed::updated_at), json::field("hero", &NewsFeed::hero),
                                json::field("items", &NewsFeed::items));
}

// The whole signed feed is held in memory, so it is bounded before anything is parsed.
inline constexpr std::size_t max_signed_news_size = 524'288;

// Downloads the signed feed at the official address in one attempt (no retry, whatever the failure) and
// verifies it with the key.
Result<NewsFeed> fetch_news(http::HttpClient& client, std::string_view address, const ManifestKey& key);

// The feed inside a signed document (the response body as received), only if its signature verifies and every
// text, date, slug and count follows the feed's rules.
Result<NewsFeed> verify_news(std::string_view signed_document, const ManifestKey& key);

// Passes a non-empty text of at most `limit` code points without C0 controls, DEL or C1 controls. The text is
// expected to be UTF-8, as every text the JSON reader hands out is.
Status check_news_text(std::string_view text, std::size_t limit);

// The feed as compact JSON, members in declaration order: the reply handed to the page.
std::string serialize_news_feed(NewsFeed feed);

}  // namespace quorvane::updater
