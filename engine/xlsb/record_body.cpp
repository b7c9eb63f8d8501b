#include "record_body.h"

#include <cstring>

#include "engine/model/book_sink.h"

namespace tavrin::engine {

void RecordBody::Need(size_t bytes) const {
  if (bytes > left_) throw ReadError("a damaged record: a field runs past its end");
}

uint8_t RecordBody::U8() {
  Need(1);
  const uint8_t v = p_[0];
  ++p_;
  --left_;
  return v;
}

uint16_t RecordBody::U16() {
  Need(2);
  const uint16_t v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
  p_ += 2;
  left_ -= 2;
  return v;
}

uint32_t RecordBody::U32() {
  Need(4);
  const uint32_t v = uint32_t{p_[0]} | uint32_t{p_[1]} << 8 | uint32_t{p_[2]} << 16 | uint32_t{p_[3]} << 24;
  p_ += 4;
  left_ -= 4;
  return v;
}

double RecordBody::F64() {
  Need(8);
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | p_[i];
  p_ += 8;
  left_ -= 8;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

ByteView RecordBody::Take(size_t bytes) {
  Need(bytes);
  const ByteView out(p_, bytes);
  p_ += bytes;
  left_ -= bytes;
  return out;
}

void RecordBody::Skip(size_t bytes) {
  Need(bytes);
  p_ += bytes;
  left_ -= bytes;
}

void RecordBody::WideString(Text& out) {
  if (!NullableWideString(out)) throw ReadError("a damaged record: a string without a length");
}

bool RecordBody::NullableWideString(Text& out) {
  const uint32_t count = U32();
  out.clear();
  if (count == UINT32_MAX) return false;
  // Checked against the bytes that remain before anything is allocated.
  if (count > left_ / 2) throw ReadError("a damaged record: a string runs past its end");
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<char16_t>(p_[2 * i] | p_[2 * i + 1] << 8);
  p_ += size_t{count} * 2;
  left_ -= size_t{count} * 2;
  return true;
}

double RkNumber(uint32_t rk) {
  double v;
  if (rk & 0x02) {
    // A signed 30-bit integer in the high bits.
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    const uint64_t bits = uint64_t{rk & 0xFFFFFFFCu} << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 0x01) ? v / 100 : v;
}

}  // namespace tavrin::engine
