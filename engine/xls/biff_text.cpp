#include "biff_text.h"

#include <unicode/ucnv.h>
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

namespace tavrin::engine::biff {

namespace {

uint16_t U16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The ICU name of a code page number as Excel writes it.
std::string ConverterName(uint16_t number) {
  switch (number) {
    case 32768: return "windows-10000";  // Excel's own number for Mac Roman
    case 32769: return "windows-1252";   // Excel's own number for Windows Latin 1
    default: break;
  }
  if (number >= 1250 && number <= 1258) return "windows-" + std::to_string(number);
  if (number >= 10000) return "windows-" + std::to_string(number);
  if (number == 874 || number == 932 || number == 936 || number == 949 || number == 950)
    return "windows-" + std::to_string(number);
  return "cp" + std::to_string(number);
}

// n characters of a string's bytes at p: UTF-16LE when highByte, else the low bytes of UTF-16 (Latin-1).
void DecodeChars(const uint8_t* p, size_t n, bool highByte, char16_t* to) {
  if (!highByte) {
    for (size_t i = 0; i < n; ++i) to[i] = p[i];
  } else if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, p, 2 * n);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
}

}  // namespace

CodePage::CodePage() { Set(1252); }

CodePage::~CodePage() {
  if (converter_) ucnv_close(converter_);
}

void CodePage::Set(uint16_t number) {
  if (converter_) ucnv_close(converter_);
  converter_ = nullptr;
  // 1200 says UTF-16: BIFF8 keeps its 8-bit strings as the low bytes of UTF-16, i.e. Latin-1. 367 is ASCII.
  latin1_ = number == 1200 || number == 367 || number == 28591;
  if (latin1_) return;
  UErrorCode status = U_ZERO_ERROR;
  converter_ = ucnv_open(ConverterName(number).c_str(), &status);
  if (U_FAILURE(status) || !converter_) {
    if (converter_) ucnv_close(converter_);
    status = U_ZERO_ERROR;
    converter_ = ucnv_open("windows-1252", &status);  // an unknown code page: the Western default
    if (U_FAILURE(status)) converter_ = nullptr;
  }
  if (!converter_) latin1_ = true;
}

void CodePage::Decode(ByteView bytes, Text& out) {
  bool ascii = true;
  for (uint8_t b : bytes) ascii &= b < 0x80;
  if (ascii || latin1_) {
    out.append(bytes.begin(), bytes.end());
    return;
  }
  const size_t start = out.size();
  out.resize(start + bytes.size() * 2 + 2);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(converter_);
  const int32_t n =
      ucnv_toUChars(converter_, reinterpret_cast<UChar*>(out.data() + start), static_cast<int32_t>(out.size() - start),
                    reinterpret_cast<const char*>(bytes.data()), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) || n < 0) {
    out.resize(start);
    out.append(bytes.begin(), bytes.end());
    return;
  }
  out.resize(start + static_cast<size_t>(n));
}

bool ContinuedReader::NextSegment() {
  while (seg_ + 1 < segments_.size()) {
    ++seg_;
    pos_ = 0;
    if (!segments_[seg_].empty()) return true;
  }
  return false;
}

bool ContinuedReader::U8(uint8_t& v) {
  if (seg_ >= segments_.size()) return false;
  if (Available() == 0 && !NextSegment()) return false;
  v = segments_[seg_][pos_++];
  return true;
}

bool ContinuedReader::U16(uint16_t& v) {
  uint8_t a, b;
  if (!U8(a) || !U8(b)) return false;
  v = static_cast<uint16_t>(a | (b << 8));
  return true;
}

bool ContinuedReader::U32(uint32_t& v) {
  uint16_t a, b;
  if (!U16(a) || !U16(b)) return false;
  v = static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 16);
  return true;
}

bool ContinuedReader::Skip(uint64_t n) {
  if (seg_ >= segments_.size()) return n == 0;
  while (n > 0) {
    if (Available() == 0 && !NextSegment()) return false;
    const size_t step = static_cast<size_t>(std::min<uint64_t>(n, Available()));
    pos_ += step;
    n -= step;
  }
  return true;
}

bool ContinuedReader::Chars(uint32_t count, bool highByte, Text& out) {
  if (seg_ >= segments_.size()) return count == 0;
  while (count > 0) {
    const size_t width = highByte ? 2 : 1;
    if (Available() < width) {
      // The string runs on into the next record, which begins with the flags byte for the rest of it.
      if (!NextSegment()) return false;
      highByte = (segments_[seg_][pos_++] & 0x01) != 0;
      continue;
    }
    const size_t n = std::min<size_t>(count, highByte ? Available() / 2 : Available());
    const uint8_t* p = segments_[seg_].data() + pos_;
    const size_t start = out.size();
    out.resize(start + n);
    DecodeChars(p, n, highByte, out.data() + start);
    pos_ += n * width;
    count -= static_cast<uint32_t>(n);
  }
  return true;
}

bool ContinuedReader::UnicodeString(bool wideCount, bool extended, Text& out) {
  uint16_t count = 0;
  if (wideCount) {
    if (!U16(count)) return false;
  } else {
    uint8_t c;
    if (!U8(c)) return false;
    count = c;
  }
  uint8_t flags;
  if (!U8(flags)) return false;
  uint16_t runs = 0;
  uint32_t phonetic = 0;
  if (extended && (flags & 0x08) && !U16(runs)) return false;
  if (extended && (flags & 0x04) && !U32(phonetic)) return false;
  if (!Chars(count, flags & 0x01, out)) return false;
  return Skip(uint64_t{runs} * 4) && Skip(phonetic);
}

bool ContinuedReader::ExtendedString(TextView& out) {
  // Most strings lie whole within one record: their count, flags, run and phonetic counts and characters are read
  // straight from its bytes. Where any of them runs on into the next record, the general way reads it.
  if (seg_ < segments_.size() && Available() >= 3) {
    const uint8_t* const begin = segments_[seg_].data() + pos_;
    const size_t available = Available();
    const size_t count = U16Le(begin);
    const uint8_t flags = begin[2];
    const size_t at = 3 + ((flags & 0x08) ? 2 : 0) + ((flags & 0x04) ? 4 : 0);
    const size_t width = (flags & 0x01) ? 2 : 1;
    if (at <= available && available - at >= count * width) {
      const uint16_t runs = (flags & 0x08) ? U16Le(begin + 3) : 0;
      const uint8_t* const q = begin + ((flags & 0x08) ? 5 : 3);
      const uint32_t phonetic = (flags & 0x04)
                                    ? static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 |
                                          static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[3]) << 24
                                    : 0;
      if (count > roomSize_ || !room_) {
        constexpr size_t kFirstRoom = 256;
        roomSize_ = std::max({count, kFirstRoom, std::min<size_t>(2 * roomSize_, UINT16_MAX)});
        room_ = std::make_unique_for_overwrite<char16_t[]>(roomSize_);
      }
      DecodeChars(begin + at, count, width == 2, room_.get());
      out = TextView(room_.get(), count);
      pos_ += at + count * width;
      return (runs == 0 && phonetic == 0) || (Skip(uint64_t{runs} * 4) && Skip(phonetic));
    }
  }
  runOn_.clear();
  const bool ok = UnicodeString(true, true, runOn_);
  out = runOn_;
  return ok;
}

bool ReadUnicodeString(ByteView data, size_t& pos, bool wideCount, Text& out) {
  const size_t header = wideCount ? 3 : 2;
  if (pos > data.size() || data.size() - pos < header) return false;
  const uint8_t* p = data.data() + pos;
  const size_t count = wideCount ? U16Le(p) : p[0];
  const uint8_t flags = p[header - 1];
  size_t at = pos + header;
  // Some writers set the rich-text and phonetic flags on a single-record string too: step over their counts.
  if (flags & 0x08) at += 2;
  if (flags & 0x04) at += 4;
  const size_t width = (flags & 0x01) ? 2 : 1;
  if (at > data.size() || (data.size() - at) / width < count) return false;
  const uint8_t* c = data.data() + at;
  const size_t start = out.size();
  out.resize(start + count);
  if (width == 2) {
    for (size_t i = 0; i < count; ++i) out[start + i] = static_cast<char16_t>(c[2 * i] | (c[2 * i + 1] << 8));
  } else {
    for (size_t i = 0; i < count; ++i) out[start + i] = c[i];
  }
  pos = at + count * width;
  return true;
}

}  // namespace tavrin::engine::biff
