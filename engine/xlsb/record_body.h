#pragma once
// Little-endian fields of one record body, read front to back; a field that runs past the body means a damaged
// record, and that is a ReadError, never a read beyond it.
#include <cstdint>

#include "base/bytes.h"
#include "base/text.h"

namespace tavrin::engine {

class RecordBody {
 public:
  explicit RecordBody(ByteView body) : p_(body.data()), left_(body.size()) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  double F64();
  void Skip(size_t bytes);
  // The next `bytes` of the body, which then stand behind.
  ByteView Take(size_t bytes);
  size_t Left() const { return left_; }

  // An XLWideString: a 32-bit count of UTF-16 code units, then the units. Replaces out's contents.
  void WideString(Text& out);
  // The same, where a count of 0xFFFFFFFF stands for no string (XLNullableWideString); false then.
  bool NullableWideString(Text& out);

 private:
  void Need(size_t bytes) const;

  const uint8_t* p_;
  size_t left_;
};

// A number in the 30-bit RK form shared with BIFF8: an integer or the high bits of a double, maybe times 100.
double RkNumber(uint32_t rk);

}  // namespace tavrin::engine
