#pragma once
// Which number formats show a date or a time: the cell's value then is a date serial rather than a plain number.
#include <cstdint>

#include "search/text.h"

namespace tavrin::engine::biff {

// The formats that the application builds in and that a workbook need not spell out: 14-22 and 45-47 everywhere,
// 27-36 and 50-58 in the Japanese (East Asian) set.
bool IsBuiltInDateFormat(uint16_t id);

// A format code shows a date or time when a date or time token (y, m, d, h, s, the era tokens g and e, or
// "AM/PM") stands outside quoted text, escaped characters and bracketed parts such as [Red] or [$-411].
bool IsDateFormatCode(TextView code);

}  // namespace tavrin::engine::biff
