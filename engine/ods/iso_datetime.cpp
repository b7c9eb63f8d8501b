#include "iso_datetime.h"

#include <charconv>
#include <cstdint>

namespace tavrin::engine {

namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Exactly `width` decimal digits at the front of s, consumed.
bool Digits(std::string_view& s, size_t width, unsigned& out) {
  if (s.size() < width) return false;
  unsigned v = 0;
  for (size_t i = 0; i < width; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  out = v;
  s.remove_prefix(width);
  return true;
}

// A decimal number (digits with an optional fraction) at the front of s, consumed.
bool Decimal(std::string_view& s, double& out) {
  size_t n = 0;
  while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.' || s[n] == ',')) ++n;
  if (n == 0) return false;
  std::string_view part = s.substr(0, n);
  char buf[64];
  if (part.size() >= sizeof buf) return false;
  for (size_t i = 0; i < part.size(); ++i) buf[i] = part[i] == ',' ? '.' : part[i];  // ISO allows a decimal comma
  auto [end, ec] = std::from_chars(buf, buf + part.size(), out);
  if (ec != std::errc() || end != buf + part.size()) return false;
  s.remove_prefix(n);
  return true;
}

}  // namespace

std::optional<double> IsoDateToSerial(std::string_view s, bool date1904) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  bool negativeYear = false;
  if (!s.empty() && s.front() == '-') {
    negativeYear = true;
    s.remove_prefix(1);
  }
  // The year has at least four digits.
  size_t yearDigits = 0;
  while (yearDigits < s.size() && yearDigits < 9 && s[yearDigits] >= '0' && s[yearDigits] <= '9') ++yearDigits;
  if (yearDigits < 4) return std::nullopt;
  unsigned year = 0, month = 0, day = 0;
  if (!Digits(s, yearDigits, year)) return std::nullopt;
  if (s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  if (!Digits(s, 2, month) || month < 1 || month > 12) return std::nullopt;
  if (s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  const int64_t y = negativeYear ? -static_cast<int64_t>(year) : year;
  if (!Digits(s, 2, day) || day < 1 || day > DaysInMonth(y, month)) return std::nullopt;

  double fraction = 0;
  if (!s.empty() && (s.front() == 'T' || s.front() == 't' || s.front() == ' ')) {
    s.remove_prefix(1);
    unsigned hour = 0, minute = 0, second = 0;
    // Hours may pass 24: LibreOffice writes a duration of 36 hours as 1899-12-31T36:00:00 in 2003 XML.
    size_t hourDigits = 0;
    while (hourDigits < s.size() && hourDigits < 6 && s[hourDigits] >= '0' && s[hourDigits] <= '9') ++hourDigits;
    if (hourDigits < 2 || !Digits(s, hourDigits, hour)) return std::nullopt;
    if (s.empty() || s.front() != ':') return std::nullopt;
    s.remove_prefix(1);
    if (!Digits(s, 2, minute) || minute > 59) return std::nullopt;
    double seconds = 0;
    if (!s.empty() && s.front() == ':') {
      s.remove_prefix(1);
      if (!Digits(s, 2, second) || second > 60) return std::nullopt;
      seconds = second;
      if (!s.empty() && (s.front() == '.' || s.front() == ',')) {
        std::string_view frac = s;
        frac.remove_prefix(1);
        size_t n = 0;
        double scale = 0.1, part = 0;
        while (n < frac.size() && frac[n] >= '0' && frac[n] <= '9') {
          if (n < 9) part += (frac[n] - '0') * scale;
          scale /= 10;
          ++n;
        }
        if (n == 0) return std::nullopt;
        seconds += part;
        s = frac.substr(n);
      }
    }
    fraction = (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0;
    // A zone designator: Z, +hh:mm, -hh:mm, +hhmm; the wall-clock time is what the user entered.
    if (!s.empty() && (s.front() == 'Z' || s.front() == 'z')) {
      s.remove_prefix(1);
    } else if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      s.remove_prefix(1);
      unsigned zh = 0, zm = 0;
      if (!Digits(s, 2, zh)) return std::nullopt;
      if (!s.empty() && s.front() == ':') s.remove_prefix(1);
      if (!s.empty() && !Digits(s, 2, zm)) return std::nullopt;
    }
  }
  if (!s.empty()) return std::nullopt;

  const int64_t days = DaysFromCivil(y, month, day);
  double serial;
  if (date1904) {
    serial = static_cast<double>(days - DaysFromCivil(1904, 1, 1));
  } else {
    serial = static_cast<double>(days - DaysFromCivil(1899, 12, 30));
    // The application counts a 1900-02-29 that never was: before 1900-03-01 its serials are one lower.
    if (serial < 61) serial -= 1;
  }
  return serial + fraction;
}

std::optional<double> IsoDurationToDays(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || (s.front() != 'P' && s.front() != 'p')) return std::nullopt;
  s.remove_prefix(1);
  double seconds = 0;
  bool inTime = false, any = false;
  while (!s.empty()) {
    if (s.front() == 'T' || s.front() == 't') {
      if (inTime) return std::nullopt;
      inTime = true;
      s.remove_prefix(1);
      continue;
    }
    double v = 0;
    if (!Decimal(s, v) || s.empty()) return std::nullopt;
    const char unit = s.front();
    s.remove_prefix(1);
    if (!inTime && (unit == 'D' || unit == 'd'))
      seconds += v * 86400.0;
    else if (!inTime && (unit == 'W' || unit == 'w'))
      seconds += v * 7 * 86400.0;
    else if (inTime && (unit == 'H' || unit == 'h'))
      seconds += v * 3600.0;
    else if (inTime && (unit == 'M' || unit == 'm'))
      seconds += v * 60.0;
    else if (inTime && (unit == 'S' || unit == 's'))
      seconds += v;
    else
      return std::nullopt;
    any = true;
  }
  if (!any) return std::nullopt;
  const double days = seconds / 86400.0;
  return negative ? -days : days;
}

}  // namespace tavrin::engine
