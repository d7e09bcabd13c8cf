#include "selfupdate/rfc3339.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace quorvane::selfupdate {
namespace {

// Reads the text left to right. The first part that is wrong is remembered; every step after it does nothing.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // Exactly `width` digits making a number within [low, high]; 0 once something was wrong.
  unsigned number(std::size_t width, unsigned low, unsigned high, std::string_view what) {
    if (failure_) return 0;
    if (text_.size() < width) return fail("the text ends too early");
    unsigned value = 0;
    for (const char c : text_.substr(0, width)) {
      if (c < '0' || c > '9') return fail("invalid characters in the " + std::string(what));
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    text_.remove_prefix(width);
    if (value < low || value > high) return fail("the " + std::string(what) + " is out of range");
    return value;
  }

  // One of the accepted characters; 0 once something was wrong.
  char one_of(std::string_view accepted, std::string_view what) {
    if (failure_) return 0;
    if (text_.empty()) return fail("the text ends too early");
    if (accepted.find(text_.front()) == std::string_view::npos) return fail("expected " + std::string(what));
    const char found = text_.front();
    text_.remove_prefix(1);
    return found;
  }

  // When the next character is `mark`: it and at least one digit after it.
  void optional_digits(char mark, std::string_view what) {
    if (failure_ || text_.empty() || text_.front() != mark) return;
    text_.remove_prefix(1);
    const std::size_t count = std::min(text_.find_first_not_of("0123456789"), text_.size());
    if (count == 0) {
      fail(text_.empty() ? "the text ends too early" : "invalid characters in the " + std::string(what));
      return;
    }
    text_.remove_prefix(count);
  }

  Status end() {
    if (!failure_ && !text_.empty()) fail("unexpected characters after the date and time");
    if (failure_) return std::unexpected(*failure_);
    return {};
  }

 private:
  char fail(std::string text) {
    failure_ = std::move(text);
    return 0;
  }

  std::string_view text_;
  std::optional<std::string> failure_;
};

bool is_leap_year(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(unsigned year, unsigned month) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 31;  // the month was already refused
  return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

Status check_rfc3339_date_time(std::string_view text) {
  Cursor cursor(text);
  const unsigned year = cursor.number(4, 0, 9999, "year");
  cursor.one_of("-", "'-' after the year");
  const unsigned month = cursor.number(2, 1, 12, "month");
  cursor.one_of("-", "'-' after the month");
  cursor.number(2, 1, days_in_month(year, month), "day");
  cursor.one_of("Tt", "'T' between the date and the time");
  cursor.number(2, 0, 23, "hour");
  cursor.one_of(":", "':' after the hour");
  cursor.number(2, 0, 59, "minute");
  cursor.one_of(":", "':' after the minute");
  cursor.number(2, 0, 60, "second");  // 60: a leap second
  cursor.optional_digits('.', "fraction of a second");
  const char zone = cursor.one_of("Zz+-", "'Z' or an offset after the time");
  if (zone == '+' || zone == '-') {
    cursor.number(2, 0, 23, "offset's hour");
    cursor.one_of(":", "':' in the offset");
    cursor.number(2, 0, 59, "offset's minute");
  }
  return cursor.end();
}

}  // namespace quorvane::selfupdate
