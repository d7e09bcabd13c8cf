/*
 * Fetches the signed news feed for the page and checks it. fetch_news refuses an address that does
 * not parse or is not official, then reads the body under max_signed_news_size in a single attempt
 * and passes it to verify_news. verify_news bounds the size, opens the signature, reads the JSON
 * record and runs check_feed. check_feed walks the hero and each item down to check_news_text, and
 * the first failing check is the result. serialize_news_feed writes a feed back as compact JSON.
 */
#include "updater/news.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "http/capped_body.h"
#include "http/reason_phrase.h"
#include "json/reader.h"
#include "json/writer.h"
#include "updater/official_url.h"
#include "url/url.h"

namespace quorvane::updater {
namespace {

constexpr std::chrono::seconds news_timeout{30};
constexpr std::size_t max_news_items = 6;
// These text limits count code points, not bytes, through check_news_text: a title of 100 two-byte
// accented letters passes max_item_title. max_slug_size counts bytes.
constexpr std::size_t max_hero_text = 240;
constexpr std::size_t max_category = 40;
constexpr std::size_t max_item_title = 100;
constexpr std::size_t max_item_summary = 320;
constexpr std::size_t max_slug_size = 100;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// "YYYY-MM-DD" by shape only: the page shows the date as written, so no calendar is consulted.
bool has_date_form(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Positions 4 and 7 must be hyphens and the other eight must be ASCII digits.
    const bool separator = i == 4 || i == 7;
    if (separator ? text[i] != '-' : !is_ascii_digit(text[i])) return false;
  }
  return true;
}

// The slug ends up in an article address, so only single-hyphen-joined runs of [a-z0-9] are let through.
bool is_valid_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > max_slug_size) return false;
  // "a-b" passes, while "-a", "a-" and "a--b" fail here, before the character check.
  if (slug.front() == '-' || slug.back() == '-') return false;
  if (slug.find("--") != std::string_view::npos) return false;
  return std::ranges::all_of(slug, [](char c) { return (c >= 'a' && c <= 'z') || is_ascii_digit(c) || c == '-'; });
}

Status check_hero(const NewsHero& hero) {
  // All four hero texts share one limit, and the first one that fails is returned.
  for (const std::string* text : {&hero.eyebrow, &hero.title, &hero.summary, &hero.cta}) {
    if (auto checked = check_news_text(*text, max_hero_text); !checked) return checked;
  }
  return {};
}

Status check_item(const NewsItem& item) {
  if (!is_valid_slug(item.slug)) return std::unexpected("Slug de nouveauté invalide.");
  if (auto checked = check_news_text(item.category, max_category); !checked) return checked;
  if (auto checked = check_news_text(item.title, max_item_title); !checked) return checked;
  if (auto checked = check_news_text(item.summary, max_item_summary); !checked) return checked;
  if (!has_date_form(item.published_at)) return std::unexpected("Date de nouveauté invalide.");
  return {};
}

Status check_feed(const NewsFeed& feed) {
  // Any schema version other than 1 is refused, with the same message as a malformed update date.
  if (feed.schema_version != 1 || !has_date_form(feed.updated_at)) {
    return std::unexpected("Version ou date du flux de nouveautés invalide.");
  }
  // The feed must hold one to six items, so an empty list is refused as well.
  if (feed.items.empty() || feed.items.size() > max_news_items) {
    return std::unexpected("Nombre de nouveautés invalide.");
  }
  if (auto hero = check_hero(feed.hero); !hero) return hero;
  for (const NewsItem& item : feed.items) {
    if (auto checked = check_item(item); !checked) return checked;
  }
  return {};
}

}  // namespace

Result<NewsFeed> fetch_news(http::HttpClient& client, std::string_view address, const ManifestKey& key) {
  auto parsed = url::parse(address);
  if (!parsed) return std::unexpected(fmt::format("URL des nouveautés invalide : {}", parsed.error()));
  if (!is_official_address(*parsed)) return std::unexpected("Le flux doit utiliser l’URL HTTPS officielle.");

  const http::Request request{std::string(address), {{"Accept-Encoding", "identity"}}, news_timeout, {}};
  http::CappedBody response = http::read_capped_body(client, request, max_signed_news_size);
  using Kind = http::CappedBody::Kind;
  switch (response.kind) {
    case Kind::no_response:
      return std::unexpected(fmt::format("Téléchargement des nouveautés impossible : {}", response.error));
    case Kind::refused_status:
      return std::unexpected(fmt::format("Nouveautés indisponibles ({}).", http::status_with_reason(response.status)));
    case Kind::announced_too_large:
      return std::unexpected("Le flux de nouveautés est trop volumineux.");
    case Kind::read_failed:
      return std::unexpected(fmt::format("Lecture des nouveautés impossible : {}", response.error));
    case Kind::received:
      break;
  }
  // A body cut one byte past the limit is refused by verify_news itself, before any parsing.
  return verify_news(response.body, key);
}

Result<NewsFeed> verify_news(std::string_view signed_document, const ManifestKey& key) {
  if (signed_document.size() > max_signed_news_size) {
    return std::unexpected("Le flux de nouveautés signé est trop volumineux.");
  }
  // open_signed_document takes its own string, so the view is copied here, and the size check
  // above bounds that copy.
  auto payload = open_signed_document(std::string(signed_document), key);
  if (!payload) return forward_failure(payload);
  auto feed = json::read_record<NewsFeed>(*payload);
  if (!feed) return std::unexpected(fmt::format("Flux de nouveautés JSON invalide : {}", feed.error()));
  if (auto checked = check_feed(*feed); !checked) return forward_failure(checked);
  return feed;
}

Status check_news_text(std::string_view text, std::size_t limit) {
  const auto invalid = [] { return std::unexpected(Failure("Texte de nouveauté invalide.")); };
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  if (text.empty()) return invalid();
  // Every code point starts with exactly one byte that is not a continuation byte (10xxxxxx).
  const auto code_points =
      static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
  if (code_points > limit) return invalid();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes below 0x20 include tab and newline, so no text may break across lines; 0x7F is DEL.
    if (byte(i) < 0x20 || byte(i) == 0x7F) return invalid();
    // U+0080 to U+009F, the C1 controls, are encoded as C2 80 to C2 9F.
    if (byte(i) == 0xC2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) return invalid();
  }
  return {};
}

std::string serialize_news_feed(NewsFeed feed) { return json::write_compact(feed); }

}  // namespace quorvane::updater
