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

// An ISO 8601 date, date and time, time or duration ("2024-01-05", "2024-01-05T09:05:00Z", "09:05:00",
// "PT36H0M0.000S") as a date serial in the 1900 or the 1904 date system. In the 1900 system the date is the one
// the application shows for the serial: 1900-01-01 is serial 1, 1900-02-29 is 60, 1900-03-01 is 61, and both
// 1899-12-30 and 1899-12-31 are serial 0.
std::optional<double> IsoDateSerial(std::string_view text, bool date1904);

}  // namespace tavrin::engine
