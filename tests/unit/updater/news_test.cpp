/*
 * Checks the news feed code: check_news_text, verify_news, serialize_news_feed and fetch_news.
 * check_news_text measures text in code points and refuses control characters. verify_news refuses
 * oversized input, passes envelope failures up, reads the payload strictly, then checks version
 * and date, item count, hero texts and each item in turn. The first failure wins.
 * serialize_news_feed writes compact JSON that json::read_record reads back to an equal feed.
 * fetch_news makes one request to the official address only, with no retry and no redirect, and
 * bounds the body it reads before handing it to verify_news.
 */
#include "support/test_http_client.h"
#include "updater/news.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "built_in_settings.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/content_server.h"
#include "support/failure_text.h"
#include "support/publisher.h"
#include "support/test_signer.h"

namespace quorvane::updater {
namespace {

// Failure texts shared by many cases; each names a group of rules, not the field that broke.
constexpr std::string_view invalid_text = "Texte de nouveauté invalide.";
constexpr std::string_view invalid_slug = "Slug de nouveauté invalide.";
constexpr std::string_view invalid_count = "Nombre de nouveautés invalide.";
constexpr std::string_view invalid_version_or_date = "Version ou date du flux de nouveautés invalide.";
constexpr std::string_view invalid_date = "Date de nouveauté invalide.";

// Builds text from a repeated unit, so a case can hit a limit in code points while bytes differ.
// repeat("é", 240) is 480 bytes but 240 code points.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

// Items differ only by slug, so a case can change one field and know the rest is valid.
NewsItem news_item(std::string slug) {
  return {std::move(slug), "Patch", "Les Terres d’Ostrelix rouvrent", "Le royaume revient « plus grand ».",
          "2024-03-02"};
}

// A feed that passes every check: schema 1, a date, hero texts (eyebrow, title, summary, cta) and
// two items.
NewsFeed valid_feed() {
  return {1,
          "2024-03-04",
          {"Nouvelle saison", "L’éveil des anciens", "Trois nouveaux donjons vous attendent.", "Jouer maintenant"},
          {news_item("saison-2"), news_item("maintenance-du-5-mars")}};
}

// The limit counts code points, not bytes or UTF-16 units, so "éé" and two emoji both fit a limit
// of 2. Empty text is refused. C0 controls (NUL, tab, line feed included), 0x7F and the C1 range
// U+0080 to U+009F are refused. U+00A0 and the line and paragraph separators pass.
TEST(CheckNewsText, CountsCodePointsAndRefusesControls) {
  struct Case {
    std::string text;
    std::size_t limit;
    bool passes;
  };
  const Case cases[] = {
      {"", 240, false},
      {" ", 1, true},
      {"ab", 2, true},
      {"abc", 2, false},
      {"éé", 2, true},  // four bytes, two code points
      {"ééé", 2, false},
      {"😀😀", 2, true},  // outside the BMP: one code point each, not two
      {"😀😀😀", 2, false},
      {"a\u00a0b", 3, true},        // no-break space, just past the C1 range
      {"a\u2028b\u2029", 4, true},  // line and paragraph separators
      {"\x7E", 1, true},
      {std::string("a\0b", 3), 3, false},
      {"a\tb", 3, false},
      {"a\nb", 3, false},
      {"\x1F", 1, false},
      {"\x7F", 1, false},
      {"\xC2\x80", 1, false},
      {"\xC2\x9F", 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(testing::failure_text(check_news_text(c.text, c.limit)),
              c.passes ? testing::no_failure : std::string(invalid_text))
        << '"' << c.text << "\" limit " << c.limit;
  }
}

class VerifyNews : public ::testing::Test {
 protected:
  testing::TestSigner signer;

  Result<NewsFeed> verify_payload(std::string_view payload) const {
    return verify_news(signer.envelope(payload), signer.public_key());
  }
  Result<NewsFeed> verify(const NewsFeed& feed) const { return verify_payload(json::write_compact(feed)); }
};

// No order, uniqueness or spacing rule applies. The verified feed equals the signed one member for
// member.
TEST_F(VerifyNews, GivesTheFeedAsRead) {
  NewsFeed feed = valid_feed();
  // Older dates, a repeated slug and odd spacing are the publisher's business, not refusals.
  feed.updated_at = "1999-01-01";
  feed.items.push_back(news_item("saison-2"));
  feed.items.back().title = "  Deux  espaces ";
  auto verified = verify_payload(json::write_pretty(feed));
  ASSERT_TRUE(verified) << verified.error();
  EXPECT_EQ(*verified, feed);
}

// Limits that pass: one to six items, hero texts of 240 code points, item category 40, title 100
// and summary 320. Dates are checked only for their shape, so month 13 and day 45 pass. Slugs may
// be 1 to 100 bytes.
TEST_F(VerifyNews, AcceptsTheEdgesOfEachRule) {
  struct Case {
    const char* name;
    std::function<void(NewsFeed&)> change;
  };
  const Case cases[] = {
      {"one item", [](NewsFeed& f) { f.items.resize(1); }},
      {"six items", [](NewsFeed& f) { f.items.resize(6, news_item("x")); }},
      {"240 accented letters (480 bytes)", [](NewsFeed& f) { f.hero.eyebrow = repeat("é", 240); }},
      {"240 characters outside the BMP", [](NewsFeed& f) { f.hero.summary = repeat("😀", 240); }},
      {"one space", [](NewsFeed& f) { f.hero.cta = " "; }},
      {"no-break space", [](NewsFeed& f) { f.hero.title = "Jouer\u00a0!"; }},
      {"item texts at their limits",
       [](NewsFeed& f) {
         // Multi-byte letters at the limit show the item limits also count code points: 40 "à" are
         // 80 bytes.
         f.items[1].category = repeat("à", 40);
         f.items[1].title = repeat("t", 100);
         f.items[1].summary = repeat("ç", 320);
       }},
      {"month 13, day 45", [](NewsFeed& f) { f.updated_at = f.items[0].published_at = "2024-13-45"; }},
      {"one-letter slug", [](NewsFeed& f) { f.items[0].slug = "a"; }},
      {"100-byte slug", [](NewsFeed& f) { f.items[0].slug = repeat("a1-", 33) + "z"; }},
  };
  for (const auto& c : cases) {
    NewsFeed feed = valid_feed();
    c.change(feed);
    auto verified = verify(feed);
    ASSERT_TRUE(verified) << c.name << ": " << verified.error();
    EXPECT_EQ(*verified, feed) << c.name;
  }
}

// Order of checks: schema version and feed date, then item count, then hero texts, then each item
// in turn. For each item the slug comes first, then its texts, then its date, and every check of
// one item runs before the next item.
TEST_F(VerifyNews, RefusesWithTheFirstFailingCheck) {
  struct Case {
    const char* name;
    std::function<void(NewsFeed&)> change;
    std::string_view failure;
  };
  const Case cases[] = {
      {"schema version 2, no items either",
       [](NewsFeed& f) {
         // Schema version and updated_at share one message and come before the item count.
         f.schema_version = 2;
         f.items.clear();
       },
       invalid_version_or_date},
      {"schema version 0", [](NewsFeed& f) { f.schema_version = 0; }, invalid_version_or_date},
      {"9-byte date (one-digit month)", [](NewsFeed& f) { f.updated_at = "2024-3-04"; }, invalid_version_or_date},
      {"date with slashes", [](NewsFeed& f) { f.updated_at = "2024/03/04"; }, invalid_version_or_date},
      {"date with a time", [](NewsFeed& f) { f.updated_at = "2024-03-04T10:00"; }, invalid_version_or_date},
      {"date with a letter", [](NewsFeed& f) { f.updated_at = "2024-O3-04"; }, invalid_version_or_date},
      {"no items, hero broken too",
       [](NewsFeed& f) {
         // An empty item list is reported before the hero's empty call to action.
         f.items.clear();
         f.hero.cta.clear();
       },
       invalid_count},
      {"seven items", [](NewsFeed& f) { f.items.resize(7, news_item("x")); }, invalid_count},
      {"241 characters", [](NewsFeed& f) { f.hero.eyebrow = repeat("é", 241); }, invalid_text},
      {"empty cta", [](NewsFeed& f) { f.hero.cta.clear(); }, invalid_text},
      {"line feed in the hero title", [](NewsFeed& f) { f.hero.title = "Ligne\nsuivante"; }, invalid_text},
      {"tab in the hero summary", [](NewsFeed& f) { f.hero.summary = "a\tb"; }, invalid_text},
      {"hero broken, item slug too",
       [](NewsFeed& f) {
         // Hero texts are checked before any item's slug.
         f.hero.summary.clear();
         f.items[0].slug.clear();
       },
       invalid_text},
      {"empty slug", [](NewsFeed& f) { f.items[0].slug.clear(); }, invalid_slug},
      {"101-byte slug", [](NewsFeed& f) { f.items[0].slug = repeat("a", 101); }, invalid_slug},
      {"slug starting with a hyphen", [](NewsFeed& f) { f.items[0].slug = "-saison"; }, invalid_slug},
      {"slug ending with a hyphen", [](NewsFeed& f) { f.items[0].slug = "saison-"; }, invalid_slug},
      {"slug of one hyphen", [](NewsFeed& f) { f.items[0].slug = "-"; }, invalid_slug},
      {"two hyphens side by side", [](NewsFeed& f) { f.items[0].slug = "saison--2"; }, invalid_slug},
      {"upper-case letter", [](NewsFeed& f) { f.items[0].slug = "Saison-2"; }, invalid_slug},
      {"underscore", [](NewsFeed& f) { f.items[0].slug = "saison_2"; }, invalid_slug},
      {"non-ASCII letter", [](NewsFeed& f) { f.items[0].slug = "été"; }, invalid_slug},
      {"slash", [](NewsFeed& f) { f.items[0].slug = "../admin"; }, invalid_slug},
      {"slug bad, texts and date too",
       [](NewsFeed& f) {
         // The slug is checked before the item's texts and date.
         f.items[0].slug = "A";
         f.items[0].category.clear();
         f.items[0].published_at.clear();
       },
       invalid_slug},
      {"41-character category", [](NewsFeed& f) { f.items[0].category = repeat("c", 41); }, invalid_text},
      {"101-character title", [](NewsFeed& f) { f.items[0].title = repeat("t", 101); }, invalid_text},
      {"321-character summary", [](NewsFeed& f) { f.items[0].summary = repeat("s", 321); }, invalid_text},
      {"C1 control in a summary", [](NewsFeed& f) { f.items[0].summary = "a\u0085b"; }, invalid_text},
      {"item text bad, date too",
       [](NewsFeed& f) {
         // 0x7F in a title is refused, and the item's texts come before its date.
         f.items[0].title = "\x7F";
         f.items[0].published_at.clear();
       },
       invalid_text},
      {"empty item date", [](NewsFeed& f) { f.items[0].published_at.clear(); }, invalid_date},
      {"9-byte item date", [](NewsFeed& f) { f.items[0].published_at = "2024-03-2"; }, invalid_date},
      {"first item's date before second item's slug",
       [](NewsFeed& f) {
         // The first item is finished, date included, before the second item's slug is looked at.
         f.items[0].published_at = "02-03-2024";
         f.items[1].slug = "x_y";
       },
       invalid_date},
      {"only the second item bad", [](NewsFeed& f) { f.items[1].slug = "saison--3"; }, invalid_slug},
  };
  for (const auto& c : cases) {
    NewsFeed feed = valid_feed();
    c.change(feed);
    EXPECT_EQ(testing::failure_text(verify(feed)), c.failure) << c.name;
  }
}

// max_signed_news_size is inclusive. Bytes past it are refused before any parsing, even when they
// could not be JSON or UTF-8 at all.
TEST_F(VerifyNews, SizeLimitComesBeforeAnyParsing) {
  // Padding with white space keeps the envelope valid, so only the size decides.
  const std::string envelope = signer.envelope(json::write_compact(valid_feed()));
  const std::string at_limit = envelope + std::string(max_signed_news_size - envelope.size(), ' ');
  auto accepted = verify_news(at_limit, signer.public_key());
  EXPECT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(testing::failure_text(verify_news(at_limit + " ", signer.public_key())),
            "Le flux de nouveautés signé est trop volumineux.");
  // 0xFF bytes are not valid text, yet the size message wins, so the size check runs first.
  EXPECT_EQ(testing::failure_text(verify_news(std::string(max_signed_news_size + 1, '\xFF'), signer.public_key())),
            "Le flux de nouveautés signé est trop volumineux.");
}

// A feed with no items, signed by another key, reports the signature and not the item count. The
// envelope is checked before the feed.
TEST_F(VerifyNews, EnvelopeFailuresPassUnchangedBeforeAnyFeedCheck) {
  NewsFeed empty = valid_feed();
  empty.items.clear();
  const testing::TestSigner other(9);
  EXPECT_EQ(testing::failure_text(verify_news(other.envelope(json::write_compact(empty)), signer.public_key())),
            "Signature du document invalide.");
  // An envelope in array form needs three elements; this one has two.
  EXPECT_EQ(testing::failure_text(verify_news("[1,\"{}\"]", signer.public_key())),
            "Enveloppe signée invalide : invalid length 2, expected struct SignedDocument with 3 elements at line 1 "
            "column 8");
}

// Accepts the feed and items as arrays or objects, members in any order, and trailing white space.
// Refuses missing, unknown or duplicate members, wrong lengths, wrong types, out-of-range or
// fractional versions, and trailing text.
TEST_F(VerifyNews, StrictReadingOfThePayload) {
  const std::string hero = R"({"eyebrow":"E","title":"T","summary":"S","cta":"C"})";
  const std::string item = R"({"slug":"a","category":"C","title":"T","summary":"S","published_at":"2024-01-02"})";
  const auto feed_with = [](std::string_view hero_json, std::string_view items_json) {
    return fmt::format(R"({{"schema_version":1,"updated_at":"2024-01-01","hero":{},"items":{}}})", hero_json,
                       items_json);
  };
  const NewsItem expected_item{"a", "C", "T", "S", "2024-01-02"};

  // Array forms, of the feed and of an item, and members in any order.
  const std::string array_form = R"([1,"2024-01-01",["E","T","S","C"],[["a","C","T","S","2024-01-02"]]])";
  const std::string reordered =
      R"({"items":[)" + item + R"(],"hero":)" + hero + R"(,"updated_at":"2024-01-01","schema_version":1})";
  // The three payloads spell the same feed, so all must verify to one equal value. The third ends
  // with CR, LF, tab and space.
  for (const std::string& payload : {array_form, reordered, feed_with(hero, "[" + item + "]") + "\r\n\t "}) {
    auto accepted = verify_payload(payload);
    ASSERT_TRUE(accepted) << payload << ": " << accepted.error();
    EXPECT_EQ(*accepted, (NewsFeed{1, "2024-01-01", {"E", "T", "S", "C"}, {expected_item}})) << payload;
  }

  struct Case {
    std::string payload;
    std::string failure;
  };
  const Case cases[] = {
      {feed_with(hero, R"([{"slug":"a","category":"C","title":"T","summary":"S"}])"),
       "Flux de nouveautés JSON invalide : missing field `published_at` at line 1 column 167"},
      {feed_with(R"({"eyebrow":"E","title":"T","summary":"S","cta":"C","image":"x"})", "[" + item + "]"),
       "Flux de nouveautés JSON invalide : unknown field `image`, expected one of `eyebrow`, `title`, `summary`, "
       "`cta` at line 1 column 111"},
      {R"({"schema_version":1,"hero":)" + hero + R"(,"hero":)",
       "Flux de nouveautés JSON invalide : duplicate field `hero` at line 1 column 85"},
      {feed_with(hero, "[" + item + "]").insert(1, R"("author":"x",)"),
       "Flux de nouveautés JSON invalide : unknown field `author`, expected one of `schema_version`, `updated_at`, "
       "`hero`, `items` at line 1 column 9"},
      {feed_with(hero, R"([["a","C","T","S"]])"),
       "Flux de nouveautés JSON invalide : invalid length 4, expected struct NewsItem with 5 elements at line 1 "
       "column 131"},
      {feed_with(hero, R"([["a","C","T","S","2024-01-02","x"]])"),
       "Flux de nouveautés JSON invalide : trailing characters at line 1 column 147"},
      {feed_with(hero, item),
       "Flux de nouveautés JSON invalide : invalid type: map, expected a sequence at line 1 "
       "column 114"},
      {feed_with(hero, R"([{"slug":"a","category":"C","title":"T","summary":"S","published_at":20240102}])"),
       "Flux de nouveautés JSON invalide : invalid type: integer `20240102`, expected a string at line 1 column 190"},
      {R"({"schema_version":-1})",
       "Flux de nouveautés JSON invalide : invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"schema_version":1.0})",
       "Flux de nouveautés JSON invalide : invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
      {R"({"schema_version":4294967296})",
       "Flux de nouveautés JSON invalide : invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {array_form + " x", "Flux de nouveautés JSON invalide : trailing characters at line 1 column 69"},
      {"\"news\"",
       "Flux de nouveautés JSON invalide : invalid type: string \"news\", expected struct NewsFeed at line 1 "
       "column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(testing::failure_text(verify_payload(c.payload)), c.failure) << c.payload;
}

// Members are written in declaration order with no spaces. Quotes and backslashes are escaped,
// while the slash, non-ASCII text and U+2028 are written raw. Values are not checked, so a month
// of 13 is written as given.
TEST(SerializeNewsFeed, WritesCompactJsonInDeclarationOrder) {
  // Separators and no-break spaces are text like any other: written as they are, never escaped.
  const std::string cta = "Jouer\u00a0!\u2028";
  const NewsFeed feed{1,
                      "2024-03-04",
                      {"Saison « 2 »", "Dit \"bonjour\"", "a\\b/c", cta},
                      {{"a-1", "Patch", "L’été", "😀", "2024-01-02"}, {"b", "c", "t", "s", "2024-13-45"}}};
  const std::string text = serialize_news_feed(feed);
  EXPECT_EQ(text, R"({"schema_version":1,"updated_at":"2024-03-04","hero":{"eyebrow":"Saison « 2 »",)"
                  R"("title":"Dit \"bonjour\"","summary":"a\\b/c","cta":")" +
                      cta +
                      R"("},"items":[{"slug":"a-1","category":"Patch","title":"L’été","summary":"😀",)"
                      R"("published_at":"2024-01-02"},)"
                      R"({"slug":"b","category":"c","title":"t","summary":"s","published_at":"2024-13-45"}]})");
  auto read_back = json::read_record<NewsFeed>(text);
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(*read_back, feed);
}

TEST(SerializeNewsFeed, EscapesControlCharactersAnUnverifiedFeedMightHold) {
  const NewsFeed feed{0, "", {"a\nb", std::string("\0", 1), "\x1F", ""}, {}};
  const std::string text = serialize_news_feed(feed);
  EXPECT_EQ(text, R"({"schema_version":0,"updated_at":"","hero":{"eyebrow":"a\nb","title":"\u0000",)"
                  R"("summary":"\u001F","cta":""},"items":[]})");
  auto read_back = json::read_record<NewsFeed>(text);
  ASSERT_TRUE(read_back) << read_back.error();
  EXPECT_EQ(*read_back, feed);
}

class FetchNews : public ::testing::Test {
 protected:
  testing::ContentServer server;
  testing::Publisher publisher{server};
  http::HttpClient client = client_for(server);
  const std::string news_url = testing::ContentServer::url(testing::news_path);

  static http::HttpClient client_for(const testing::ContentServer& server, testing::TestOverrides overrides = {}) {
    auto client = testing::test_http_client(server, std::move(overrides));
    if (!client) throw std::runtime_error(client.error());
    return std::move(*client);
  }
  Result<NewsFeed> fetch() { return fetch_news(client, news_url, publisher.key()); }
  // The scripted reply answers the next request for the news path; nothing is published in the
  // tests that use this alone.
  void reply_once(testing::Reply reply) { server.script(std::string(testing::news_path), {std::move(reply)}); }
  // A valid signed feed padded with white space to exactly `size` bytes.
  std::string signed_feed_of_size(std::size_t size) const {
    const std::string envelope = publisher.signer().envelope(json::write_compact(valid_feed()));
    return envelope + std::string(size - envelope.size(), ' ');
  }
};

// One GET asking for identity encoding and no Range header.
TEST_F(FetchNews, DownloadsAndVerifiesTheFeedInOneRequest) {
  publisher.publish_news(json::write_compact(valid_feed()));
  auto feed = fetch();
  ASSERT_TRUE(feed) << feed.error();
  EXPECT_EQ(*feed, valid_feed());
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, testing::news_path);
  EXPECT_EQ(requests[0].accept_encoding, "identity");
  EXPECT_EQ(requests[0].range, std::nullopt);
}

// The scheme is matched without regard to case, and an explicit port 443 counts as the default.
// Any path on the official host is accepted. Another scheme, port, host, user info, query (even an
// empty "?") or fragment is refused, and unparsable addresses give the parser's text.
TEST_F(FetchNews, AcceptsOnlyTheOfficialAddress) {
  publisher.publish_news(json::write_compact(valid_feed()));
  server.publish("/launcher/news/beta.json", publisher.signer().envelope(json::write_compact(valid_feed())));
  const std::string host(settings::CONTENT_HOST);
  constexpr std::string_view not_official = "Le flux doit utiliser l’URL HTTPS officielle.";
  struct Case {
    std::string address;
    std::string_view failure;  // empty when the feed is fetched
  };
  const Case cases[] = {
      {"https://" + host + ":443/launcher/news/stable.json", ""},
      {"HTTPS://" + host + "/launcher/news/stable.json", ""},
      {"https://" + host + "/launcher/news/beta.json", ""},
      {"http://" + host + "/launcher/news/stable.json", not_official},
      {"https://" + host + ":8443/launcher/news/stable.json", not_official},
      {"https://" + host + "/launcher/news/stable.json?channel=beta", not_official},
      {"https://" + host + "/launcher/news/stable.json?", not_official},
      {"https://" + host + "/launcher/news/stable.json#top", not_official},
      {"https://player@" + host + "/launcher/news/stable.json", not_official},
      {"https://:secret@" + host + "/launcher/news/stable.json", not_official},
      {"https://news." + host + "/launcher/news/stable.json", not_official},
      {"https://127.0.0.1/launcher/news/stable.json", not_official},
      {"/launcher/news/stable.json", "URL des nouveautés invalide : relative URL without a base"},
      {"https://" + host + ":99999/launcher/news/stable.json", "URL des nouveautés invalide : invalid port number"},
  };
  // Counts the accepted addresses, since only those may reach the server.
  std::size_t fetched = 0;
  for (const auto& c : cases) {
    const std::string expected = c.failure.empty() ? testing::no_failure : std::string(c.failure);
    EXPECT_EQ(testing::failure_text(fetch_news(client, c.address, publisher.key())), expected) << c.address;
    if (c.failure.empty()) ++fetched;
  }
  // A refused address is never requested.
  EXPECT_EQ(server.requests().size(), fetched);
}

// Every non-success status ends the call with the status text. There is no retry, even for 503,
// and the 301's target is never requested.
TEST_F(FetchNews, ReportsTheStatusAndFollowsNoRedirect) {
  testing::Reply moved = testing::status_reply(301);
  moved.headers = {{"Location", testing::ContentServer::url("/launcher/news/moved.json")}};
  struct Case {
    testing::Reply reply;
    std::string_view failure;
  };
  const Case cases[] = {
      {testing::status_reply(404), "Nouveautés indisponibles (404 Not Found)."},
      {moved, "Nouveautés indisponibles (301 Moved Permanently)."},
      {testing::status_reply(503), "Nouveautés indisponibles (503 Service Unavailable)."},
      {testing::status_reply(599), "Nouveautés indisponibles (599 <unknown status code>)."},
  };
  for (const auto& c : cases) {
    reply_once(c.reply);
    EXPECT_EQ(testing::failure_text(fetch()), c.failure);
  }
  // One attempt each, even for a status that tells of a passing outage.
  EXPECT_EQ(server.request_count(testing::news_path), std::size(cases));
  EXPECT_EQ(server.request_count("/launcher/news/moved.json"), 0u);
}

// A declared length past the limit is refused from the header, with a message of its own. A body
// without a length is read only up to the limit, and an oversized one gets the same text as
// verify_news's size refusal.
TEST_F(FetchNews, SizeLimits) {
  struct Case {
    const char* name;
    testing::Reply reply;
    std::string_view failure;  // empty when the feed is accepted
  };
  const auto without_length = [](std::string body) {
    testing::Reply reply = testing::body_reply(std::move(body));
    reply.true_length = false;
    return reply;
  };
  const Case cases[] = {
      {"declared and sent at the limit", testing::body_reply(signed_feed_of_size(max_signed_news_size)), ""},
      // The false length would end in a read failure if the body were waited for.
      {"declared one byte over", testing::with_content_length(testing::body_reply("{}"), "524289"),
       "Le flux de nouveautés est trop volumineux."},
      {"undeclared, at the limit", without_length(signed_feed_of_size(max_signed_news_size)), ""},
      {"undeclared, one byte over", without_length(signed_feed_of_size(max_signed_news_size + 1)),
       "Le flux de nouveautés signé est trop volumineux."},
      {"undeclared and endless", testing::endless_reply(std::string(4096, ' ')),
       "Le flux de nouveautés signé est trop volumineux."},
  };
  for (const auto& c : cases) {
    reply_once(c.reply);
    auto feed = fetch();
    EXPECT_EQ(testing::failure_text(feed), c.failure.empty() ? testing::no_failure : std::string(c.failure)) << c.name;
  }
}

// A dropped connection and a cut body (1000 bytes cut after 600, so 400 remain) each fail after
// one request.
TEST_F(FetchNews, TransferFailuresEndTheCallAtOnce) {
  reply_once(testing::dropped_reply());
  EXPECT_EQ(testing::failure_text(fetch()), "Téléchargement des nouveautés impossible : Empty reply from server");
  reply_once(testing::cut_reply(signed_feed_of_size(1000), 600));
  EXPECT_EQ(testing::failure_text(fetch()),
            "Lecture des nouveautés impossible : transfer closed with 400 bytes remaining to read");
  EXPECT_EQ(server.request_count(testing::news_path), 2u);
}

TEST_F(FetchNews, TheRequestHasATimeOut) {
  // The test client shortens a request's time-out, but only on a request that has one: without it this call
  // would wait for the silent server for ever.
  testing::TestOverrides overrides;
  // Short enough that the silent server trips the time-out within the test.
  overrides.timeout = std::chrono::milliseconds(200);
  http::HttpClient impatient = client_for(server, overrides);
  reply_once(testing::silent_reply());
  const std::string failure = testing::failure_text(fetch_news(impatient, news_url, publisher.key()));
  // libcurl words a time-out after the step it cut: the wait for the answer, or, on a loaded machine, the
  // connection or its TLS handshake.
  const std::string_view prefix = "Téléchargement des nouveautés impossible : ";
  ASSERT_TRUE(failure.starts_with(prefix)) << failure;
  const std::string_view reason = std::string_view(failure).substr(prefix.size());
  EXPECT_TRUE(reason.starts_with("Operation timed out after ") || reason.starts_with("Connection timed out after ") ||
              reason == "SSL connection timeout")
      << failure;
}

// As in the manifest test, the client trusts only the first server's authority but connects to the
// impostor. The TLS check fails before any request reaches it.
TEST_F(FetchNews, RefusesAServerOutsideTheTrustedRoots) {
  testing::ContentServer impostor;
  testing::Publisher impostor_publisher{impostor};
  impostor_publisher.publish_news(json::write_compact(valid_feed()));
  // The client trusts the first server's authority only, and reaches the impostor.
  testing::TestOverrides overrides;
  // Trusts the first server's authority, which did not issue the impostor's certificate.
  overrides.extra_root_certificates = server.authority_pem();
  overrides.content_port = impostor.port();
  auto misled = testing::build_test_http_client(overrides);
  ASSERT_TRUE(misled) << misled.error();
  const std::string failure = testing::failure_text(fetch_news(*misled, news_url, impostor_publisher.key()));
  EXPECT_TRUE(failure.starts_with("Téléchargement des nouveautés impossible : ")) << failure;
  EXPECT_EQ(impostor.request_count(testing::news_path), 0u);
}

// Signature and feed failures reach the caller unchanged. A bad date on the second item shows
// every item is checked.
TEST_F(FetchNews, PassesTheVerificationFailuresUp) {
  const testing::TestSigner other(9);
  server.publish(std::string(testing::news_path), other.envelope(json::write_compact(valid_feed())));
  EXPECT_EQ(testing::failure_text(fetch()), "Signature du document invalide.");
  NewsFeed second_item_bad = valid_feed();
  second_item_bad.items[1].published_at = "2024-3-02";
  publisher.publish_news(json::write_compact(second_item_bad));
  EXPECT_EQ(testing::failure_text(fetch()), "Date de nouveauté invalide.");
}

}  // namespace
}  // namespace quorvane::updater
