#include "value_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace tavrin {

std::string NumberText(double v) {
  if (v == 0) return "0";  // also -0, which C would print with its sign
  if (std::isnan(v)) return "NaN";
  // to_chars with a precision is printf's "%.15g", without its locale and much faster; then as "%G" upper-cases.
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  if (ec != std::errc()) return "0";
  std::string out(buf, end);
  for (char& c : out) {
    if (c == 'e') c = 'E';
  }
  return out;
}

std::string DateText(double serial, bool date1904) {
  // A date outside the application's range (before its epoch, after 9999-12-31) is no date: show the number.
  const double last = date1904 ? 2957003.0 : 2958465.0;
  if (!(serial >= 0) || serial >= last + 1) return NumberText(serial);

  // Round to the second first, so that 0.99999999 becomes the next day rather than 23:59:60.
  auto seconds = static_cast<int64_t>(std::llround(serial * 86400.0));
  int64_t day = seconds / 86400;
  int secOfDay = static_cast<int>(seconds % 86400);

  char date[16] = "";
  // The application hands a date over as an absolute date; only the 1900 system's serials below one day are
  // times of day, since day 0 of the 1904 system is already a date (1904/01/01).
  if (day >= 1 || date1904) {
    using namespace std::chrono;
    int y = 0;
    unsigned m = 0, d = 0;
    if (!date1904 && day == 60) {
      // The 1900 system counts the 29th of February 1900 that never was.
      y = 1900, m = 2, d = 29;
    } else {
      // Serial 1 is 1900-01-01; from serial 61 on the phantom leap day shifts the count by one.
      sys_days epoch = date1904 ? sys_days{1904y / January / 1} : sys_days{1899y / December / 31};
      int64_t offset = (!date1904 && day > 60) ? day - 1 : day;
      year_month_day ymd{epoch + days{offset}};
      y = static_cast<int>(ymd.year()), m = static_cast<unsigned>(ymd.month()), d = static_cast<unsigned>(ymd.day());
    }
    std::snprintf(date, sizeof date, "%04d/%02u/%02u", y, m, d);
  }
  char time[16] = "";
  if (secOfDay != 0 || date[0] == '\0') {
    std::snprintf(time, sizeof time, "%d:%02d:%02d", secOfDay / 3600, secOfDay / 60 % 60, secOfDay % 60);
  }
  if (date[0] && time[0]) return std::string(date) + " " + time;
  return date[0] ? date : time;
}

std::string ErrorText(uint16_t code) { return "Error " + std::to_string(2000 + code); }

const char* BooleanText(bool b) { return b ? "True" : "False"; }

namespace {
Text Ascii(const std::string& s) { return Text(s.begin(), s.end()); }
}  // namespace

Text ValueText(const Variant& v) {
  switch (v.type) {
    case ValueType::Empty: return Text();
    case ValueType::Text: return v.text;
    case ValueType::Number: return Ascii(NumberText(v.number));
    case ValueType::Date: return Ascii(DateText(v.number, v.date1904));
    case ValueType::Boolean: return Ascii(BooleanText(v.boolean));
    case ValueType::Error: return Ascii(ErrorText(v.error));
  }
  return Text();
}

}  // namespace tavrin
