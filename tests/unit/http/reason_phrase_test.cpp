/*
 * Checks that reason_phrase gives the registered phrase for known codes and a fixed unknown text
 * for all others. Also checks that status_with_reason joins the code and phrase with one space, as
 * failure texts show them.
 */
#include "http/reason_phrase.h"

#include <gtest/gtest.h>

namespace quorvane::http {
namespace {

TEST(ReasonPhrase, GivesTheRegisteredPhraseOrSaysTheCodeIsUnknown) {
  // 306 and 418 lie within the registry's range yet get the unknown text, as do 0 and 999 outside
  // it, so the lookup goes by exact code and not by range.
  const std::pair<int, std::string_view> cases[] = {
      {100, "Continue"},          {200, "OK"},
      {206, "Partial Content"},   {301, "Moved Permanently"},
      {308, "Permanent Redirect"}, {404, "Not Found"},
      {408, "Request Timeout"},   {416, "Range Not Satisfiable"},
      {429, "Too Many Requests"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {503, "Service Unavailable"},
      {511, "Network Authentication Required"},
      // Unused, unassigned or outside the registry's range.
      {306, "<unknown status code>"}, {418, "<unknown status code>"}, {499, "<unknown status code>"},
      {599, "<unknown status code>"}, {0, "<unknown status code>"},   {999, "<unknown status code>"},
  };
  for (const auto& [status, phrase] : cases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

TEST(ReasonPhrase, FormatsCodeAndPhraseAsFailureTextsShowThem) {
  EXPECT_EQ(status_with_reason(404), "404 Not Found");
  EXPECT_EQ(status_with_reason(599), "599 <unknown status code>");
}

}  // namespace
}  // namespace quorvane::http
