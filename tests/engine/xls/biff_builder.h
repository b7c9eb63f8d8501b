#pragma once
// Hand-made BIFF8 record streams for the cases no installed writer produces on demand (a string split at a
// chosen byte, a formula result behind SHRFMLA, a wrong sheet offset). The real writers' files are in the
// fixtures and the corpus; these pin down one record layout each.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tavrin::engine::testing {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
inline void PutDouble(Bytes& b, double d) {
  uint64_t v;
  static_assert(sizeof v == sizeof d);
  __builtin_memcpy(&v, &d, sizeof v);
  Put32(b, static_cast<uint32_t>(v));
  Put32(b, static_cast<uint32_t>(v >> 32));
}
inline void PutAscii(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
inline void PutUtf16(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) Put16(b, c);
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes U16(uint16_t v) {
  Bytes b;
  Put16(b, v);
  return b;
}
inline Bytes U32(uint32_t v) {
  Bytes b;
  Put32(b, v);
  return b;
}
inline Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Utf16(const std::u16string& s) {
  Bytes b;
  PutUtf16(b, s);
  return b;
}
// The cell header of BIFF3-8 cell records: row, column (0-based) and XF index.
inline Bytes CellHead(uint16_t row, uint16_t col, uint16_t xf = 0) { return Cat({U16(row), U16(col), U16(xf)}); }

class BiffStream {
 public:
  // Appends a record; returns its offset.
  size_t Record(uint16_t type, const Bytes& data) {
    const size_t at = bytes.size();
    Put16(bytes, type);
    Put16(bytes, static_cast<uint16_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return at;
  }
  size_t Bof(uint16_t kind, uint16_t version = 0x0600) {
    return Record(0x0809, Cat({U16(version), U16(kind), U16(0x0DBB), U16(0x07CC), U32(0), U32(0x0006)}));
  }
  void Eof() { Record(0x000A, {}); }
  // A BIFF8 BOUNDSHEET with an 8-bit name; returns where its offset field is, for Patch once the sheet is placed.
  size_t BoundSheet(const std::string& name, uint8_t type = 0) {
    const size_t at = Record(0x0085, Cat({U32(0), Bytes{0, type, static_cast<uint8_t>(name.size()), 0}, Ascii(name)}));
    return at + 4;
  }
  void Patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  size_t Size() const { return bytes.size(); }

  Bytes bytes;
};

// A BIFF8 workbook of one worksheet "S": globals records, then the sheet's records.
template <typename Globals, typename Sheet>
Bytes OneSheetBook(Globals globals, Sheet sheet) {
  BiffStream s;
  s.Bof(0x0005);
  globals(s);
  const size_t offset = s.BoundSheet("S");
  s.Eof();
  s.Patch32(offset, static_cast<uint32_t>(s.Size()));
  s.Bof(0x0010);
  sheet(s);
  s.Eof();
  return s.bytes;
}

}  // namespace tavrin::engine::testing
