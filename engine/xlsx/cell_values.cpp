#include "cell_values.h"

#include <charconv>

namespace tavrin::engine {

namespace {

constexpr int32_t kMaxRow = 1048576;
constexpr int32_t kMaxColumn = 16384;

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after Howard Hinnant's days_from_civil.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool ReadDigits(std::string_view& s, size_t count, int& value) {
  if (s.size() < count) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  s.remove_prefix(count);
  return true;
}

// "hh:mm[:ss[.fff]]" as a fraction of a day; the rest (a zone) is left in s.
bool ReadTime(std::string_view& s, double& fraction) {
  int h = 0, m = 0, sec = 0;
  if (!ReadDigits(s, 2, h) || s.empty() || s.front() != ':') return false;
  s.remove_prefix(1);
  if (!ReadDigits(s, 2, m)) return false;
  double seconds = 0;
  if (!s.empty() && s.front() == ':') {
    s.remove_prefix(1);
    if (!ReadDigits(s, 2, sec)) return false;
    seconds = sec;
    if (!s.empty() && (s.front() == '.' || s.front() == ',')) {
      s.remove_prefix(1);
      double scale = 0.1;
      while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        seconds += (s.front() - '0') * scale;
        scale /= 10;
        s.remove_prefix(1);
      }
    }
  }
  if (h > 24 || m > 59 || sec > 60) return false;
  fraction = (h * 3600.0 + m * 60.0 + seconds) / 86400.0;
  return true;
}

// "PnDTnHnMn.nS" (a duration, as written for elapsed times) in days; "-" before it for a negative one.
std::optional<double> DurationDays(std::string_view s) {
  bool negative = false;
  if (!s.empty() && s.front() == '-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() != 'P') return std::nullopt;
  s.remove_prefix(1);
  double seconds = 0;
  bool inTime = false, any = false;
  while (!s.empty()) {
    if (s.front() == 'T') {
      inTime = true;
      s.remove_prefix(1);
      continue;
    }
    size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
    if (n == 0 || n == s.size()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + n, value);
    if (ec != std::errc() || end != s.data() + n) return std::nullopt;
    const char unit = s[n];
    if (unit == 'D' && !inTime)
      seconds += value * 86400;
    else if (unit == 'W' && !inTime)
      seconds += value * 7 * 86400;
    else if (unit == 'H' && inTime)
      seconds += value * 3600;
    else if (unit == 'M' && inTime)
      seconds += value * 60;
    else if (unit == 'S' && inTime)
      seconds += value;
    else
      return std::nullopt;  // years and months have no fixed length
    any = true;
    s.remove_prefix(n + 1);
  }
  if (!any) return std::nullopt;
  return (negative ? -seconds : seconds) / 86400.0;
}

}  // namespace

RefParse ParseCellRef(std::string_view ref, int32_t& row, int32_t& column) {
  size_t i = 0;
  bool tooFar = false;
  if (i < ref.size() && ref[i] == '$') ++i;
  int32_t col = 0;
  size_t letters = 0;
  for (; i < ref.size(); ++i, ++letters) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    if (letters >= 3)
      tooFar = true;
    else
      col = col * 26 + (c - 'A' + 1);
  }
  if (letters == 0) return RefParse::NotAReference;
  if (col > kMaxColumn) tooFar = true;
  if (i < ref.size() && ref[i] == '$') ++i;
  int32_t r = 0;
  size_t digits = 0;
  for (; i < ref.size(); ++i, ++digits) {
    const char c = ref[i];
    if (c < '0' || c > '9') return RefParse::NotAReference;
    if (digits >= 7)
      tooFar = true;
    else
      r = r * 10 + (c - '0');
  }
  if (digits == 0) return RefParse::NotAReference;
  if (tooFar || r < 1 || r > kMaxRow) return RefParse::OutOfSheet;
  row = r;
  column = col;
  return RefParse::Ok;
}

int32_t ParseRowNumber(std::string_view text) {
  text = Trimmed(text);
  if (text.empty() || text.size() > 7) return 0;
  int32_t r = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    r = r * 10 + (c - '0');
  }
  return r >= 1 && r <= kMaxRow ? r : 0;
}

std::optional<uint16_t> ErrorCode(std::string_view text) {
  struct Known {
    std::string_view text;
    uint16_t code;
  };
  static constexpr Known kKnown[] = {
      {"#NULL!", 0},     {"#DIV/0!", 7},    {"#VALUE!", 15},       {"#REF!", 23},   {"#NAME?", 29},
      {"#NUM!", 36},     {"#N/A", 42},      {"#GETTING_DATA", 43}, {"#SPILL!", 45}, {"#CONNECT!", 46},
      {"#BLOCKED!", 47}, {"#UNKNOWN!", 48}, {"#FIELD!", 49},       {"#CALC!", 50},
  };
  text = Trimmed(text);
  for (const Known& k : kKnown) {
    if (k.text == text) return k.code;
  }
  return std::nullopt;
}

std::optional<double> ParseNumber(std::string_view text) {
  if (double value = 0; ParsePlainDecimal(text, value)) return value;
  text = Trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> IsoDateSerial(std::string_view text, bool date1904) {
  std::string_view s = Trimmed(text);
  if (!s.empty() && (s.front() == 'P' || s.front() == '-')) return DurationDays(s);
  double fraction = 0;
  if (s.size() >= 3 && s[2] == ':') {  // a time alone counts from day 0
    if (!ReadTime(s, fraction)) return std::nullopt;
    return fraction;
  }
  int y = 0, m = 0, d = 0;
  if (!ReadDigits(s, 4, y) || s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  if (!ReadDigits(s, 2, m) || s.empty() || s.front() != '-') return std::nullopt;
  s.remove_prefix(1);
  if (!ReadDigits(s, 2, d)) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  if (!s.empty() && (s.front() == 'T' || s.front() == ' ')) {
    s.remove_prefix(1);
    if (!ReadTime(s, fraction)) return std::nullopt;
  }
  if (date1904) return static_cast<double>(DaysFromCivil(y, m, d) - DaysFromCivil(1904, 1, 1)) + fraction;
  // The application writes the date it shows for serials 1 to 59 (1 as 1900-01-01, 59 as 1900-02-28) and from
  // 61 (1900-03-01) on; the phantom 1900-02-29 is serial 60. Serial 0, a zero time or duration most often, it
  // has written both as 1899-12-31 and as 1899-12-30, so both are day 0.
  if (y == 1900 && m == 2 && d == 29) return 60 + fraction;
  int64_t days = DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30);
  if (days >= 1 && days < 61) --days;
  return static_cast<double>(days) + fraction;
}

}  // namespace tavrin::engine
