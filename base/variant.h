#pragma once
// The stored value of one cell, as the spreadsheet application hands it to a caller of Range.Value.
#include <cstdint>

#include "text.h"

namespace tavrin {

enum class ValueType : uint8_t { Empty, Number, Text, Boolean, Error, Date };

// Error values by the application's own codes (the text form adds 2000 to them).
enum class CellError : uint16_t {
  Null = 0,    // #NULL!
  Div0 = 7,    // #DIV/0!
  Value = 15,  // #VALUE!
  Ref = 23,    // #REF!
  Name = 29,   // #NAME?
  Num = 36,    // #NUM!
  NA = 42,     // #N/A
  GettingData = 43,
};

struct Variant {
  ValueType type = ValueType::Empty;
  double number = 0;      // Number, and Date as the serial of its workbook's date system
  bool date1904 = false;  // Date: the serial counts from 1904-01-01
  bool boolean = false;
  uint16_t error = 0;  // Error: the code (CellError)
  Text text;           // Text

  static Variant Num(double v) {
    Variant r;
    r.type = ValueType::Number;
    r.number = v;
    return r;
  }
  static Variant Str(Text t) {
    Variant r;
    r.type = ValueType::Text;
    r.text = std::move(t);
    return r;
  }
  static Variant Bool(bool b) {
    Variant r;
    r.type = ValueType::Boolean;
    r.boolean = b;
    return r;
  }
  static Variant Err(uint16_t code) {
    Variant r;
    r.type = ValueType::Error;
    r.error = code;
    return r;
  }
  static Variant DateSerial(double serial, bool system1904) {
    Variant r;
    r.type = ValueType::Date;
    r.number = serial;
    r.date1904 = system1904;
    return r;
  }
};

}  // namespace tavrin
