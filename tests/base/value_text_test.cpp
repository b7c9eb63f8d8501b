// A cell's stored value as text: what a hit shows and what the sub keywords are tested against.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/value_text.h"

namespace tavrin {
namespace {

struct ValueCase {
  const char* why;
  Variant value;
  const char* text;  // UTF-8
};

void ExpectAll(const std::vector<ValueCase>& table) {
  for (const ValueCase& c : table) EXPECT_EQ(ToUtf8(ValueText(c.value)), c.text) << c.why;
}

TEST(ValueText, TextEmptyBooleanAndErrors) {
  ExpectAll({
      {"text as it is, spaces and line break kept", Variant::Str(u" 東京\n都 "), " 東京\n都 "},
      {"text that looks like a number stays text", Variant::Str(u"001234"), "001234"},
      {"empty cell", Variant(), ""},
      {"true", Variant::Bool(true), "True"},
      {"false", Variant::Bool(false), "False"},
      {"#NULL!", Variant::Err(0), "Error 2000"},
      {"#DIV/0!", Variant::Err(7), "Error 2007"},
      {"#VALUE!", Variant::Err(15), "Error 2015"},
      {"#REF!", Variant::Err(23), "Error 2023"},
      {"#NAME?", Variant::Err(29), "Error 2029"},
      {"#NUM!", Variant::Err(36), "Error 2036"},
      {"#N/A", Variant::Err(42), "Error 2042"},
  });
}

TEST(ValueText, Numbers) {
  ExpectAll({
      {"a plain decimal", Variant::Num(1234.5), "1234.5"},
      {"15 significant digits hide the binary error", Variant::Num(0.1 + 0.2), "0.3"},
      {"a whole number has no point", Variant::Num(1234.0), "1234"},
      {"zero", Variant::Num(0.0), "0"},
      {"negative zero has no sign", Variant::Num(-0.0), "0"},
      {"negative", Variant::Num(-1.5), "-1.5"},
      {"large numbers switch to the exponent form", Variant::Num(1e20), "1E+20"},
      {"small numbers switch to the exponent form", Variant::Num(1e-5), "1E-05"},
      {"the last small number without exponent", Variant::Num(0.0001), "0.0001"},
      {"15 digits still plain", Variant::Num(123456789012345.0), "123456789012345"},
      {"16 digits rounded into the exponent form", Variant::Num(1234567890123456.0), "1.23456789012346E+15"},
      {"a third", Variant::Num(1.0 / 3), "0.333333333333333"},
      {"two thirds round up", Variant::Num(2.0 / 3), "0.666666666666667"},
      {"a three-digit exponent", Variant::Num(1e300), "1E+300"},
      {"the largest double", Variant::Num(DBL_MAX), "1.79769313486232E+308"},
      {"a denormal", Variant::Num(5e-324), "4.94065645841247E-324"},
  });
}

// The C library's "%.15G" is the reference; the conversion must agree with it on values whose rounding is delicate.
TEST(ValueText, NumbersAgreeWithPrintf) {
  const double values[] = {0.5,
                           2.5,
                           0.125,
                           1e15,
                           1e16,
                           999999999999999.4,
                           999999999999999.5,
                           0.1,
                           0.7,
                           123.456,
                           2.5e-5,
                           -2.5e-5,
                           9.99999999999999e-5,
                           0.000123456789012345,
                           1.0005,
                           1.00005,
                           4.35,
                           1e-300,
                           65536.0,
                           45296.378472222222,
                           3.14159265358979,
                           1e21,
                           -1e21,
                           1.5e-10,
                           12345678,
                           8.5e14,
                           DBL_MIN};
  for (double v : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15G", v);
    EXPECT_EQ(NumberText(v), expected) << "value " << v;
  }
}

TEST(ValueText, DatesIn1900System) {
  ExpectAll({
      {"serial 1", Variant::DateSerial(1, false), "1900/01/01"},
      {"serial 59", Variant::DateSerial(59, false), "1900/02/28"},
      {"serial 60, the leap day that never was", Variant::DateSerial(60, false), "1900/02/29"},
      {"serial 61", Variant::DateSerial(61, false), "1900/03/01"},
      {"a date", Variant::DateSerial(45296, false), "2024/01/05"},
      {"a date with a time", Variant::DateSerial(45296 + (9 * 3600 + 5 * 60) / 86400.0, false), "2024/01/05 9:05:00"},
      {"a date at noon on a leap day", Variant::DateSerial(45351.5, false), "2024/02/29 12:00:00"},
      {"the last day of the calendar", Variant::DateSerial(2958465, false), "9999/12/31"},
  });
}

TEST(ValueText, TimesBelowOneDay) {
  ExpectAll({
      {"midnight", Variant::DateSerial(0, false), "0:00:00"},
      {"noon", Variant::DateSerial(0.5, false), "12:00:00"},
      {"an hour without leading zero", Variant::DateSerial((9 * 3600 + 5 * 60 + 7) / 86400.0, false), "9:05:07"},
      {"one second before midnight", Variant::DateSerial(86399 / 86400.0, false), "23:59:59"},
      {"a time in the 1904 system is a time on its first day", Variant::DateSerial(0.75, true), "1904/01/01 18:00:00"},
  });
}

TEST(ValueText, DatesIn1904System) {
  ExpectAll({
      {"serial 0 is the first day", Variant::DateSerial(0, true), "1904/01/01"},
      {"serial 1", Variant::DateSerial(1, true), "1904/01/02"},
      {"serial 59 has no phantom leap day", Variant::DateSerial(59, true), "1904/02/29"},
      {"serial 60", Variant::DateSerial(60, true), "1904/03/01"},
      {"the same day as 1900's 45296", Variant::DateSerial(45296 - 1462, true), "2024/01/05"},
      {"a date with a time", Variant::DateSerial(45296 - 1462 + 0.25, true), "2024/01/05 6:00:00"},
  });
}

TEST(ValueText, DatesRoundToTheSecond) {
  ExpectAll({
      {"0.9999999 of a day rounds to the next day", Variant::DateSerial(0.9999999, false), "1900/01/01"},
      {"the same in the 1904 system", Variant::DateSerial(0.9999999, true), "1904/01/02"},
      {"a date just before midnight rolls over", Variant::DateSerial(45296.9999999, false), "2024/01/06"},
      {"a time a hair below noon", Variant::DateSerial(0.5 - 1e-9, false), "12:00:00"},
      {"0.4 of a second is dropped", Variant::DateSerial(0.4 / 86400, false), "0:00:00"},
      {"0.6 of a second counts one", Variant::DateSerial(0.6 / 86400, false), "0:00:01"},
      {"a time stored a hair short of 9:05", Variant::DateSerial(45296 + 32700 / 86400.0 - 1e-10, false),
       "2024/01/05 9:05:00"},
  });
}

// A date serial that no calendar holds (a damaged file) must neither crash nor print garbage.
TEST(ValueText, DatesOutsideTheCalendarShowTheNumber) {
  ExpectAll({
      {"negative", Variant::DateSerial(-1, false), "-1"},
      {"after 9999", Variant::DateSerial(2958466, false), "2958466"},
      {"huge", Variant::DateSerial(1e300, false), "1E+300"},
  });
  // NaN and infinity: any text will do, as long as the call returns.
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(ValueText(Variant::DateSerial(v, false)).empty()) << v;
    EXPECT_FALSE(ValueText(Variant::DateSerial(v, true)).empty()) << v;
  }
}

}  // namespace
}  // namespace tavrin
