#pragma once
// Which number formats show a date or a time: the cell's value then is a date serial rather than a plain number.
#include <cstdint>

#include "search/text.h"

namespace tavrin::engine::biff {

// The formats that the application builds in and that a workbook need not spell out: 14-22 and 45-47 everywhere,
// 27-36 and 50-58 in the Japanese (East Asian) set.
bool IsBuiltInDateFormat(uint16_t id);

// A format code shows a date or time when a date or time token (y m d h s, e g for the Japanese eras, AM/PM,
// A/P, the elapsed [h] [m] [s]) stands outside quotes, brackets and escapes in a section that is not for text.
bool IsDateFormatCode(TextView code);

}  // namespace tavrin::engine::biff
