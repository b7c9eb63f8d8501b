#pragma once
// The small value forms of a SpreadsheetML cell: its A1 reference, error texts, numbers and ISO 8601 dates.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin::engine {

enum class RefParse : uint8_t { Ok, OutOfSheet, NotAReference };

// "B12" -> row 12, column 2; also "$B$12". A reference of letters and digits beyond XFD1048576 (or row 0) is
// OutOfSheet; anything that is no A1 reference at all (a bare number, as some writers put) is NotAReference.
RefParse ParseCellRef(std::string_view ref, int32_t& row, int32_t& column);

// The row number of a <row r="..."> attribute, or 0 when it is no row number within 1 to 1048576.
int32_t ParseRowNumber(std::string_view text);

// "#DIV/0!" -> 7 and the other error texts to the application's codes.
std::optional<uint16_t> ErrorCode(std::string_view text);

// A number as SpreadsheetML writes it, with blanks around it allowed.
std::optional<double> ParseNumber(std::string_view text);

// Most values a writer puts are plain decimals of a few digits ("1", "-12", "1568770.61"): those whose digits make
// an integer up to 2^53 with at most 19 digits in all are that integer divided by a power of ten, both exact as
// doubles, and one division rounds the quotient correctly, as the full parse does; an integer needs no division.
// False for anything else (more digits, an exponent, a sign but '-', blanks), which ParseNumber reads. Inline for
// the readers that meet millions of them.
inline bool ParsePlainDecimal(std::string_view text, double& value) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  constexpr int kMaxDigits = 19;  // cannot overflow 64 bits; leading zeros count, which only hands rare values on
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int count = 0;
  for (; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p, ++count) {
    if (count == kMaxDigits) return false;
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  }
  if (count == 0) return false;
  int decimals = 0;
  if (p < end && *p == '.') {
    for (++p; p < end && static_cast<unsigned char>(*p - '0') <= 9; ++p, ++decimals) {
      if (count + decimals == kMaxDigits) return false;
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
    if (decimals == 0) return false;
  }
  if (p != end || digits > (uint64_t{1} << 53)) return false;
  double magnitude = static_cast<double>(digits);
  if (decimals != 0) magnitude /= kPow10[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// An ISO 8601 date, date and time, time or duration ("2024-01-05", "2024-01-05T09:05:00Z", "09:05:00",
// "PT36H0M0.000S") as a date serial in the 1900 or the 1904 date system. In the 1900 system the date is the one
// the application shows for the serial: 1900-01-01 is serial 1, 1900-02-29 is 60, 1900-03-01 is 61, and both
// 1899-12-30 and 1899-12-31 are serial 0.
std::optional<double> IsoDateSerial(std::string_view text, bool date1904);

}  // namespace tavrin::engine
