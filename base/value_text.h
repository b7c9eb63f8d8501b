#pragma once
// The conversion of a cell's stored value to text, shared by the engine's find and the result lists, so that what
// the find matched is exactly what a hit shows. The forms are the Japanese system's, whatever the machine's locale.
#include <cstdint>
#include <string>

#include "variant.h"

namespace tavrin {

Text ValueText(const Variant& v);

// The parts of the conversion, for callers that hold the value unpacked (the engine's cell store).
std::string NumberText(double v);                    // "%.15G", with -0 as "0"
std::string DateText(double serial, bool date1904);  // "yyyy/MM/dd", "H:mm:ss" or both
std::string ErrorText(uint16_t code);                // "Error 2007"
const char* BooleanText(bool b);                     // "True" / "False"

}  // namespace tavrin
