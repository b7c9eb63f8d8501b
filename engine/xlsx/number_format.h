#pragma once
// Whether a cell's number format shows its number as a date or time: such a number is a date serial.
#include <cstdint>
#include <string_view>

namespace tavrin::engine {

// The built-in formats that are dates or times, counting the ones the Japanese locale defines as dates
// (27-36 and 50-58: era and 年月日 forms).
bool IsBuiltinDateFormat(uint32_t id);

// A format code is a date format when a date or time token (y m d h s, e g for the Japanese eras, AM/PM, A/P, the
// elapsed [h] [m] [s]) stands outside quotes, brackets and backslash escapes in a section that is not for text.
// "General" (and the Japanese "G/標準") is not one, nor is the E+ of scientific notation.
bool IsDateFormatCode(std::string_view code);

}  // namespace tavrin::engine
