#pragma once
// The record layer shared by every BIFF version: a 4-byte header (type, length) and that many bytes of data.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/bytes.h"

namespace tavrin::engine::biff {

// Record types this reader acts on.
enum RecordType : uint16_t {
  kBof2 = 0x0009,
  kBof3 = 0x0209,
  kBof4 = 0x0409,
  kBof = 0x0809,
  kEof = 0x000A,
  kFilePass = 0x002F,
  kWindow1 = 0x003D,
  kCodePage = 0x0042,
  kFont = 0x0031,
  kDateMode = 0x0022,
  kContinue = 0x003C,
  kBoundSheet = 0x0085,
  kWsBool = 0x0081,
  kDimensions = 0x0200,
  kDimensions2 = 0x0000,
  kSst = 0x00FC,
  kFormat = 0x041E,
  kFormat2 = 0x001E,
  kXf = 0x00E0,
  kXf2 = 0x0043,
  kXf3 = 0x0243,
  kXf4 = 0x0443,
  kIxfe2 = 0x0044,
  kLabelSst = 0x00FD,
  kLabel = 0x0204,
  kLabel2 = 0x0004,
  kRString = 0x00D6,
  kNumber = 0x0203,
  kNumber2 = 0x0003,
  kInteger2 = 0x0002,
  kRk = 0x027E,
  kMulRk = 0x00BD,
  kBoolErr = 0x0205,
  kBoolErr2 = 0x0005,
  kFormula = 0x0006,
  kFormula3 = 0x0206,
  kFormula4 = 0x0406,
  kString = 0x0207,
  kString2 = 0x0007,
  kShrFmla = 0x04BC,
  kArray = 0x0221,
  kArray2 = 0x0021,
  kTable = 0x0236,
  kTable2 = 0x0036,
};

struct Record {
  uint16_t type = 0;
  ByteView data;
  size_t offset = 0;  // of the header, from the start of the stream
};

// Walks the records of a stream. A header or a length that runs past the end of the stream ends the walk: a
// truncated file yields the records it has, never a read beyond its bytes.
class RecordCursor {
 public:
  explicit RecordCursor(ByteView stream, size_t start = 0) : stream_(stream), pos_(start) {}

  bool Next(Record& r) {
    if (pos_ > stream_.size() || stream_.size() - pos_ < 4) return false;
    const uint8_t* p = stream_.data() + pos_;
    const size_t length = U16(p + 2);
    if (stream_.size() - pos_ - 4 < length) return false;
    r.type = U16(p);
    r.offset = pos_;
    r.data = stream_.subspan(pos_ + 4, length);
    pos_ += 4 + length;
    return true;
  }

  // The type of the next record without moving, or 0 at the end.
  uint16_t PeekType() const {
    if (pos_ > stream_.size() || stream_.size() - pos_ < 4) return 0;
    return U16(stream_.data() + pos_);
  }

  size_t Position() const { return pos_; }

 private:
  ByteView stream_;
  size_t pos_;
};

// The RK form of a number: a 30-bit integer or the high 30 bits of a double, either perhaps times 100.
inline double DecodeRk(uint32_t rk) {
  double value;
  if (rk & 0x02) {
    value = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    value = std::bit_cast<double>(static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32);
  }
  return (rk & 0x01) ? value / 100.0 : value;
}

}  // namespace tavrin::engine::biff
