#include "selfupdate/rfc3339.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failure_text.h"

namespace quorvane::selfupdate {
namespace {

TEST(Rfc3339, AcceptsDatesAndTimesWithAnOffsetAndNamesWhatIsWrongOtherwise) {
  struct Case {
    std::string text;
    std::string failure;  // empty: accepted
  };
  const std::vector<Case> cases{
      {"2024-05-01T12:30:00Z", ""},
      {"2024-05-01t12:30:00z", ""},
      {"2024-05-01T12:30:00.123456789+02:00", ""},
      {"2024-02-29T00:00:00-23:59", ""},
      {"2000-02-29T23:59:60Z", ""},
      {"2023-02-29T00:00:00Z", "the day is out of range"},
      {"1900-02-29T00:00:00Z", "the day is out of range"},
      {"2024-04-31T00:00:00Z", "the day is out of range"},
      {"2024-13-01T00:00:00Z", "the month is out of range"},
      {"2024-05-01T24:00:00Z", "the hour is out of range"},
      {"2024-05-01T12:60:00Z", "the minute is out of range"},
      {"2024-05-01T12:30:61Z", "the second is out of range"},
      {"2024-05-01T12:30:00+24:00", "the offset's hour is out of range"},
      {"2024-05-01 12:30:00Z", "expected 'T' between the date and the time"},
      {"2024-05-01T12:30:00", "the text ends too early"},
      {"2024-05-01T12:30:00+0200", "expected ':' in the offset"},
      {"2024-05-01T12:30:00.Z", "invalid characters in the fraction of a second"},
      {"2024-05-01T12:30:00Z ", "unexpected characters after the date and time"},
      {"24-05-01T12:30:00Z", "invalid characters in the year"},
      {"2024-5-01T12:30:00Z", "invalid characters in the month"},
      {"", "the text ends too early"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(testing::failure_text(check_rfc3339_date_time(test.text)),
              test.failure.empty() ? testing::no_failure : test.failure);
  }
}

}  // namespace
}  // namespace quorvane::selfupdate
