#pragma once
// Reading a file into a Book the way the engine does for .xls content, for the reader tests.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/xls/xls_reader.h"

namespace tavrin::engine::testing {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool IsCompound(const std::vector<uint8_t>& b) {
  return b.size() >= 8 && std::memcmp(b.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0;
}

inline bool IsRawBiff(const std::vector<uint8_t>& b) {
  return b.size() >= 4 && b[0] == 0x09 && (b[1] == 0x00 || b[1] == 0x02 || b[1] == 0x04 || b[1] == 0x08);
}

// Reads an OLE2 or bare BIFF file through the reader into book, then finishes the book.
inline void ReadXls(const std::vector<uint8_t>& bytes, Book& book) {
  if (IsCompound(bytes))
    ReadCompoundWorkbook(bytes, book, Limits{});
  else
    ReadRawBiff(bytes, book, Limits{});
  book.Finish();
}

}  // namespace tavrin::engine::testing
