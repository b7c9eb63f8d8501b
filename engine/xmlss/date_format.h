#pragma once
// Whether a number format shows its number as a date or a time, so that the cell's value is a date. Takes the
// 2003 XML workbook's named formats ("Short Date", "Fixed", ...) as well as custom codes ("yyyy/m/d", "[h]:mm").
#include <string>
#include <string_view>

namespace tavrin::engine {

bool IsDateNumberFormat(std::string_view format);

// The format code that a named format stands for in the Japanese edition ("Short Date" is yyyy/m/d, "Currency"
// is in yen), or the custom code itself; empty for General and the named formats shown as General.
std::string NumberFormatCode(std::string_view format);

}  // namespace tavrin::engine
