#pragma once
// The built-in functions of the formula tokens of .xls and .xlsb, by index.
#include <cstdint>

namespace tavrin::engine::formula {

struct BuiltinFunction {
  const char* name;
  int8_t args;  // the fixed count of arguments, or -1 when the token says how many
};

// The function of a token's index; nullptr for an index that names no worksheet function.
const BuiltinFunction* FunctionOfIndex(uint16_t index);

}  // namespace tavrin::engine::formula
