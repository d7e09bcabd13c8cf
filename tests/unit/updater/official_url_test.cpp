/*
 * Checks check_official_url against a table of addresses, each paired with the trailing-slash flag
 * and the exact failure text expected, or none. Every address is built around
 * settings::CONTENT_HOST, so the table follows whatever host the built-in settings name. Each
 * result goes through testing::failure_text and is compared with testing::no_failure when the row
 * expects a pass. A wrongly accepted address and a refusal with the wrong message both fail the
 * row.
 */
#include "updater/official_url.h"

#include <gtest/gtest.h>

#include <string>

#include "built_in_settings.h"
#include "support/failure_text.h"

namespace quorvane::updater {
namespace {

// The one refusal text for addresses that parse but are not the official HTTPS form. Parse
// failures instead carry the parser's own reason after a French prefix.
constexpr std::string_view not_official = "Le manifeste doit utiliser l’URL HTTPS officielle.";

std::string on_host(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(settings::CONTENT_HOST) + std::string(after);
}

// Uppercases ASCII letters only. The unsigned char cast keeps std::toupper defined for bytes above
// 127.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// One table row: the address, the value passed as check_official_url's second argument, and the
// expected failure text.
struct UrlCase {
  std::string address;
  bool trailing_slash;
  std::string failure;  // empty when the address passes
};

TEST(CheckOfficialUrl, Table) {
  // Some addresses appear twice with different flags, such as the bare host with an empty path:
  // they pass when trailing_slash is false and are refused when it is true. A newline after the
  // slash is refused with the flag set, although the tab row passes.
  const UrlCase cases[] = {
      {on_host("https://", "/client/manifests/stable.json"), false, ""},
      {on_host("HTTPS://", "/client/manifests/stable.json"), false, ""},
      {"HTTPS://" + upper(std::string(settings::CONTENT_HOST)) + "/objects/", true, ""},
      {on_host("https://", ":443/client/manifests/stable.json"), false, ""},
      {on_host("https://", "/objects/"), true, ""},
      {on_host("https://", "/objects/../files/"), true, ""},
      {on_host("https://", ""), false, ""},
      // Tab and line breaks vanish in parsing; the address text still ends in '/'.
      {on_host("https://", "/obj\tects/"), true, ""},

      {on_host("http://", "/client/manifests/stable.json"), false, std::string(not_official)},
      {on_host("https://", ":8443/client/manifests/stable.json"), false, std::string(not_official)},
      {on_host("https://", "/x?"), false, std::string(not_official)},
      {on_host("https://", "/x?a=1"), false, std::string(not_official)},
      {on_host("https://", "/x#"), false, std::string(not_official)},
      {on_host("https://user@", "/x"), false, std::string(not_official)},
      {on_host("https://:secret@", "/x"), false, std::string(not_official)},
      {on_host("https://", ".evil.example/x"), false, std::string(not_official)},
      {on_host("https://evil-", "/x"), false, std::string(not_official)},
      {on_host("https://evil.example/", "/x"), false, std::string(not_official)},
      {on_host("https://", "/objects/file.bin"), true, std::string(not_official)},
      {on_host("https://", ""), true, std::string(not_official)},
      {on_host("https://", "/objects/\n"), true, std::string(not_official)},
      {on_host("file://", "/objects/"), true, std::string(not_official)},

      {on_host("", "/client/manifests/stable.json"), false, "URL HTTPS invalide : relative URL without a base"},
      {"https://", false, "URL HTTPS invalide : empty host"},
      {on_host("https://", ":99999/x"), false, "URL HTTPS invalide : invalid port number"},
      {"https://exa mple.com/", false, "URL HTTPS invalide : invalid domain character"},
  };
  for (const auto& c : cases) {
    // An empty failure field means the row expects a pass. Streaming the address and flag names
    // the failing row in the test output.
    const std::string expected = c.failure.empty() ? testing::no_failure : c.failure;
    EXPECT_EQ(testing::failure_text(check_official_url(c.address, c.trailing_slash)), expected)
        << c.address << " trailing_slash=" << c.trailing_slash;
  }
}

}  // namespace
}  // namespace quorvane::updater
