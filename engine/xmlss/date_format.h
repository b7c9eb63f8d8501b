#pragma once
// Whether a number format shows its number as a date or a time, so that the cell's value is a date. Takes the
// 2003 XML workbook's named formats ("Short Date", "Fixed", ...) as well as custom codes ("yyyy/m/d", "[h]:mm").
#include <string_view>

namespace tavrin::engine {

bool IsDateNumberFormat(std::string_view format);

}  // namespace tavrin::engine
