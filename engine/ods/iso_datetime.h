#pragma once
// ISO 8601 dates, date-times and durations as the spreadsheet application's serial numbers: whole days since its
// epoch plus the time of day as a fraction. Both ODF and the 2003 XML workbook store dates this way.
#include <optional>
#include <string_view>

namespace tavrin::engine {

// "YYYY-MM-DD", optionally followed by "THH:MM[:SS[.fraction]]" (hours may exceed 24) and a zone designator
// (ignored: the application has no time zones). In the 1900 system the serial keeps the application's fictitious
// 1900-02-29, so dates before 1900-03-01 count one day less; in the 1904 system 1904-01-01 is serial 0. nullopt when
// the text is no such date.
std::optional<double> IsoDateToSerial(std::string_view text, bool date1904);

// An ISO 8601 duration such as "PT12H30M00S", "P1DT2H" or "-PT0.5S" as a number of days. Years and months are
// refused (they have no fixed length). nullopt when the text is no such duration.
std::optional<double> IsoDurationToDays(std::string_view text);

}  // namespace tavrin::engine
