#pragma once
// Which number formats show a date or a time, one rule for every reader, so that a workbook saved in several
// formats finds the same dates: a cell whose format is one of them holds a date serial, not a plain number.
#include <cstdint>

#include "base/text.h"

namespace tavrin::engine {

// The formats that the application builds in and that a workbook need not spell out: 14-22 and 45-47 everywhere,
// 27-36 and 50-58 in the Japanese (East Asian) set.
bool IsBuiltInDateFormat(uint32_t id);

// A format code shows a date or time when a date or time token (y m d h s, e g for the Japanese eras with or
// without a locale tag, aaa and aaaa for the Japanese weekday, AM/PM, A/P, the elapsed [h] [m] [s]) stands outside
// quotes, brackets and escapes in a section that is not for text. "General" (and the Japanese "G/標準") is not one, nor
// is the E+ of scientific notation.
bool IsDateFormatCode(TextView code);

}  // namespace tavrin::engine
