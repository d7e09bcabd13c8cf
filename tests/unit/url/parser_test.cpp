// What the web-platform-tests data covers thinly but the launcher relies on: present-but-empty query and
// fragment, default ports, bytes that are not UTF-8, file URLs, numbers too large for any integer type,
// very long inputs, and the wording of failures.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "printable.h"
#include "url/url.h"

namespace quorvane::url {
namespace {

using namespace std::string_literals;

// The query is an optional: a lone "?" stores an empty string while no "?" stores nullopt, and
// only href tells them apart, since search() returns "" for the empty query and would also for a
// missing one.
TEST(Parse, LoneQuestionMarkIsAnEmptyQueryNotAnAbsentOne) {
  const auto with = parse("https://h/p?");
  const auto without = parse("https://h/p");
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->query, "");
  EXPECT_EQ(without->query, std::nullopt);
  EXPECT_EQ(search(*with), "");
  EXPECT_EQ(href(*with), "https://h/p?");
  EXPECT_EQ(href(*without), "https://h/p");
}

// The fragment follows the same rule as the query: "#" alone gives an empty fragment that href
// keeps, while hash() still reports "".
TEST(Parse, LoneNumberSignIsAnEmptyFragmentNotAnAbsentOne) {
  const auto with = parse("https://h/p#");
  const auto without = parse("https://h/p");
  ASSERT_TRUE(with && without);
  EXPECT_EQ(with->fragment, "");
  EXPECT_EQ(without->fragment, std::nullopt);
  EXPECT_EQ(hash(*with), "");
  EXPECT_EQ(href(*with), "https://h/p#");
}

// Scheme and host are lower-cased but the path keeps its case and trailing slash; the explicit 443
// equals the https default, so port comes back as nullopt rather than 443.
TEST(Parse, GivesThePartsOfAPlainHttpsUrl) {
  const auto url = parse("HTTPS://Content.Example.COM:443/Game/Files/?a=1#top");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "");
  EXPECT_EQ(url->password, "");
  EXPECT_EQ(url->host, "content.example.com");
  EXPECT_EQ(url->port, std::nullopt);
  EXPECT_EQ(path_text(*url), "/Game/Files/");
  EXPECT_EQ(url->query, "a=1");
  EXPECT_EQ(url->fragment, "top");
}

// One input and the exact href expected after parsing it with no base.
struct HrefCase {
  std::string input;
  std::string href;
};

// Names each parameterized case by its input passed through printable, instead of gtest's default
// byte dump of the struct.
void PrintTo(const HrefCase& test_case, std::ostream* out) { *out << printable(test_case.input); }

class ParsesTo : public testing::TestWithParam<HrefCase> {};

// The ASSERT stops the case before href dereferences a failed result.
TEST_P(ParsesTo, Href) {
  const auto url = parse(GetParam().input);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(href(*url), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(Ports, ParsesTo, testing::Values(
    HrefCase{"https://h:443/", "https://h/"},
    HrefCase{"https://h:80/", "https://h:80/"},
    HrefCase{"http://h:443/", "http://h:443/"},
    HrefCase{"wss://h:443/", "wss://h/"},
    HrefCase{"https://h:/", "https://h/"},
    // Leading zeros may not push the value past any integer type and wrap it back into range.
    HrefCase{"https://h:00000000000000000000000000000443/", "https://h/"},
    HrefCase{"https://h:65535/", "https://h:65535/"},
    HrefCase{"foo://h:443/", "foo://h:443/"}));

// Each invalid sequence is one U+FFFD, as in a browser's string; encoded bytes stay as they are.
INSTANTIATE_TEST_SUITE_P(InvalidUtf8, ParsesTo, testing::Values(
    HrefCase{"https://h/\xff", "https://h/%EF%BF%BD"},
    HrefCase{"https://h/\xe2\x82x", "https://h/%EF%BF%BDx"},
    HrefCase{"https://h/\xed\xa0\x80", "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    HrefCase{"https://h/\xc0\xaf", "https://h/%EF%BF%BD%EF%BF%BD"},
    HrefCase{"https://h/\xf4\x90\x80\x80", "https://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
    HrefCase{"https://h/\xf0\x9f\x98\x80", "https://h/%F0%9F%98%80"},
    HrefCase{"https://h/?\xc3", "https://h/?%EF%BF%BD"},
    HrefCase{"https://h/#\x80", "https://h/#%EF%BF%BD"},
    HrefCase{"foo:\xfe", "foo:%EF%BF%BD"},
    HrefCase{"https://h/%ff", "https://h/%ff"},
    HrefCase{"https://h/a\0b"s, "https://h/a%00b"}));

// The data set has few file URLs; these follow the standard's drive letter and localhost rules.
INSTANTIATE_TEST_SUITE_P(FileUrls, ParsesTo, testing::Values(
    HrefCase{"file:", "file:///"},
    HrefCase{"file://localhost/foo", "file:///foo"},
    HrefCase{"FILE://LOCALHOST", "file:///"},
    HrefCase{"file:///C|/foo", "file:///C:/foo"},
    HrefCase{"file:/C|/", "file:///C:/"},
    HrefCase{"file://C:/x", "file:///C:/x"},
    HrefCase{"file:///C:/..", "file:///C:/"},
    HrefCase{"file://example.net/C:/", "file://example.net/C:/"},
    HrefCase{"file://[1::8]/C:/", "file://[1::8]/C:/"},
    HrefCase{"file://spider///", "file://spider///"},
    HrefCase{"file:///localhost//cat", "file:///localhost//cat"},
    HrefCase{"file:\\\\server\\share\\f", "file://server/share/f"}));

// A base URL, an input resolved against it, and the expected href.
struct RelativeCase {
  std::string base;
  std::string input;
  std::string href;
};

void PrintTo(const RelativeCase& test_case, std::ostream* out) {
  *out << printable(test_case.input) << " against " << printable(test_case.base);
}

class ResolvesTo : public testing::TestWithParam<RelativeCase> {};

// The base must parse first, because &*base on a failed result would dereference nothing.
TEST_P(ResolvesTo, Href) {
  const auto base = parse(GetParam().base);
  ASSERT_TRUE(base) << base.error();
  const auto url = parse(GetParam().input, &*base);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(href(*url), GetParam().href);
}

INSTANTIATE_TEST_SUITE_P(FileBases, ResolvesTo, testing::Values(
    RelativeCase{"file:///tmp/mock/path", "file:c:\\foo\\bar.html", "file:///c:/foo/bar.html"},
    RelativeCase{"file:///c:/baz/qux", "/c:/foo/bar", "file:///c:/foo/bar"},
    RelativeCase{"file:///C:/bar", "/foo", "file:///C:/foo"},
    RelativeCase{"file:///C:/", "..", "file:///C:/"},
    RelativeCase{"file:///C:/a/b", "D|/x", "file:///D:/x"},
    RelativeCase{"file:///test?test#test", "", "file:///test?test"},
    RelativeCase{"file:///test?test#test", "?x", "file:///test?x"},
    RelativeCase{"file://host/dir/file", "other", "file://host/dir/other"},
    RelativeCase{"file:///tmp/mock/path", "\\\\server\\file", "file://server/file"}));

// Extra ".." segments stop at the root; an empty input keeps the base's user, password and port
// but not its fragment; "//other/x" replaces the whole authority, credentials included; "https:b"
// with the base's own scheme resolves as relative; on an opaque-path base only a fragment can be
// added.
INSTANTIATE_TEST_SUITE_P(HttpsBases, ResolvesTo, testing::Values(
    RelativeCase{"https://h/a/b/c", "../../d", "https://h/d"},
    RelativeCase{"https://h/a/b/c", "../../../../d", "https://h/d"},
    RelativeCase{"https://h/a/b/", "..", "https://h/a/"},
    RelativeCase{"https://u:p@h:8443/a?q#f", "", "https://u:p@h:8443/a?q"},
    RelativeCase{"https://u:p@h:8443/a?q#f", "//other/x", "https://other/x"},
    RelativeCase{"https://h/a", "https:b", "https://h/b"},
    RelativeCase{"mailto:x", "#y", "mailto:x#y"}));

// An input that must fail and the exact error text expected.
struct FailureCase {
  std::string input;
  std::string description;
};

void PrintTo(const FailureCase& test_case, std::ostream* out) { *out << printable(test_case.input); }

class FailsWith : public testing::TestWithParam<FailureCase> {};

// These texts reach the player inside the launcher's own sentence.
TEST_P(FailsWith, Description) {
  const auto url = parse(GetParam().input);
  // gtest evaluates the streamed message only when the assertion fails, that is when parsing
  // succeeded, so href(*url) never touches an error.
  ASSERT_FALSE(url) << "parsed as " << href(*url);
  EXPECT_EQ(url.error(), GetParam().description);
}

// The numeric cases sit just past a limit or wrap to a small value: 65536 is one above the largest
// port, 4294967739 is 2^32 plus 443, 18446744073709551617 is 2^64 plus 1 and 0x100000001 is 2^32
// plus 1, so a parser that wrapped would accept them. "%C2%AD" decodes to a soft hyphen, which
// IDNA maps to nothing, leaving an empty host.
INSTANTIATE_TEST_SUITE_P(Descriptions, FailsWith, testing::Values(
    FailureCase{"", "relative URL without a base"},
    FailureCase{"/files/manifest.json", "relative URL without a base"},
    FailureCase{"https://", "empty host"},
    FailureCase{"https://user@/x", "empty host"},
    FailureCase{"https://h:99999/", "invalid port number"},
    FailureCase{"https://h:65536/", "invalid port number"},
    FailureCase{"https://h:4294967739/", "invalid port number"},
    FailureCase{"https://h:1x/", "invalid port number"},
    FailureCase{"https://1.2.3.256/", "invalid IPv4 address"},
    FailureCase{"https://18446744073709551617/", "invalid IPv4 address"},
    FailureCase{"https://0x100000001/", "invalid IPv4 address"},
    FailureCase{"https://[1::2::3]/", "invalid IPv6 address"},
    FailureCase{"https://[::1/", "invalid IPv6 address"},
    FailureCase{"https://a b/", "invalid domain character"},
    FailureCase{"https://a%25b/", "invalid domain character"},
    FailureCase{"foo://a<b/", "invalid domain character"},
    FailureCase{"https://\xef\xb7\x90.example/", "invalid international domain name"},
    FailureCase{"https://\xff" "example.com/", "invalid international domain name"},
    FailureCase{"https://ex%ffample.com/", "invalid international domain name"},
    FailureCase{"https://xn--a/", "invalid international domain name"},
    FailureCase{"https://%C2%AD/", "empty host"}));

// A base with an opaque path accepts only a fragment-only reference, as the mailto case among the
// HTTPS bases shows; any other relative input fails with this text.
TEST(Parse, RelativeReferenceAgainstOpaquePathBaseFails) {
  const auto base = parse("mailto:someone@example.com");
  ASSERT_TRUE(base) << base.error();
  const auto url = parse("other", &*base);
  ASSERT_FALSE(url);
  EXPECT_EQ(url.error(), "relative URL with a cannot-be-a-base base");
}

// Two segments of 1 << 20 bytes each, about 2 MiB of path, must come back unchanged.
TEST(Parse, VeryLongPathIsKeptWhole) {
  const std::string segment(1 << 20, 'a');
  const auto url = parse("https://h/" + segment + "/" + segment);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(path_text(*url), "/" + segment + "/" + segment);
}

// The first ".." removes "a"; the other 99999 find the path already at the root and do nothing,
// leaving only "/b".
TEST(Parse, ManyDotDotSegmentsStopAtTheRoot) {
  std::string input = "https://h/a";
  for (int i = 0; i < 100000; ++i) input += "/..";
  const auto url = parse(input + "/b");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(href(*url), "https://h/b");
}

// Only the last '@' ends the userinfo, so the other 99999 go into the username, each
// percent-encoded as "%40" in three bytes: 299997 bytes.
TEST(Parse, ManyAtSignsBelongToTheUserName) {
  const std::string ats(100000, '@');
  const auto url = parse("https://" + ats + "h/");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->host, "h");
  EXPECT_EQ(url->username.size(), (ats.size() - 1) * 3);
}

// 20000 ASCII labels of six bytes each make 120000 bytes before the last label; they pass through
// unchanged, and only the final non-ASCII label is rewritten as "xn--zca".
TEST(Parse, VeryLongHostIsHandedToIdnaWhole) {
  std::string host;
  for (int i = 0; i < 20000; ++i) host += "label.";
  const auto url = parse("https://" + host + "\xc3\x9f/");
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->host, host + "xn--zca");
}

// The origin keeps the lower-cased host and the non-default port 8443, while a file URL's origin
// serializes as the string "null".
TEST(Origin, IsTupleForHttpsAndNullForFile) {
  const auto https = parse("https://H:8443/x");
  const auto file = parse("file:///x");
  ASSERT_TRUE(https && file);
  EXPECT_EQ(origin(*https), "https://h:8443");
  EXPECT_EQ(origin(*file), "null");
}

}  // namespace
}  // namespace quorvane::url
