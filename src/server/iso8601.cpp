/*
 * Turns a time stamp into Unix seconds in two stages: a strict left-to-right scan, then range
 * checks and arithmetic. The helpers share one position, which moves forward only on a match, so
 * each step starts where the last one ended. The fields are combined as local time and the offset
 * is taken off last.
 */
#include "server/iso8601.hpp"

namespace marovane {
namespace {

// Reads exactly `count` ASCII digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  // The unsigned subtraction cannot wrap, because pos never passes the end of the text.
  if (text.size() - pos < count) {
    return std::nullopt;
  }
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// Century years are leap only when divisible by 400: 2000 is, 1900 is not.
bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to be 1 to 12, as it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(int year, int month, int day) {
  // The year is counted from March, so a leap day falls at its end. For 1970-01-01, y is 1969, era
  // 4, year_of_era 369, day_of_year 306 and day_of_era 135080; 4 * 146097 + 135080 - 719468 gives
  // 0.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<std::int64_t> parse_iso8601_seconds(std::string_view text) {
  std::size_t pos = 0;
  const auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, '-')) return std::nullopt;
  const auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, '-')) return std::nullopt;
  const auto day = digits(text, pos, 2);
  if (!day || !expect(text, pos, 'T')) return std::nullopt;
  const auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ':')) return std::nullopt;
  const auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ':')) return std::nullopt;
  const auto second = digits(text, pos, 2);
  if (!second) return std::nullopt;
  if (expect(text, pos, '.') || expect(text, pos, ',')) {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) return std::nullopt;
  }
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int sign = text[pos] == '-' ? -1 : 1;
  ++pos;
  const auto offset_hours = digits(text, pos, 2);
  if (!offset_hours) return std::nullopt;
  int offset_minutes = 0;
  if (expect(text, pos, ':')) {
    const auto minutes = digits(text, pos, 2);
    if (!minutes) return std::nullopt;
    offset_minutes = *minutes;
  }
  if (pos != text.size()) return std::nullopt;

  // The month is tested before days_in_month uses it; the short circuit keeps the table index in
  // range.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59 || *offset_hours > 23 || offset_minutes > 59) {
    return std::nullopt;
  }
  const std::int64_t local =
      days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
  // A positive offset means local time is ahead of UTC, so +02:00 takes off 7200 seconds and
  // -02:00 adds them.
  return local - sign * (*offset_hours * 3600 + offset_minutes * 60);
}

}  // namespace marovane
