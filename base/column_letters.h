#pragma once
// Column letters, "A" to "XFD": the one spelling of a column number that the search, the engine, the dumps and the
// windows share.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrin {

// Writes the letters of a 1-based column backwards, so that they end at `end`, and gives where they begin; nothing
// for a column below 1. Seven characters before `end` hold the letters of any column.
template <class Char>
constexpr Char* PutColumnLetters(int32_t column, Char* end) {
  for (int32_t c = column; c > 0; c = (c - 1) / 26) *--end = static_cast<Char>('A' + (c - 1) % 26);
  return end;
}

template <class Char = char16_t>
std::basic_string<Char> ColumnLetters(int32_t column) {
  Char buf[8];
  Char* begin = PutColumnLetters(column, buf + 8);
  return std::basic_string<Char>(begin, buf + 8);
}

// The column that one to three letters name, in either case; 0 for anything else.
constexpr int32_t ColumnOfLetters(std::u16string_view letters) {
  if (letters.empty() || letters.size() > 3) return 0;
  int32_t n = 0;
  for (char16_t c : letters) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c < u'A' || c > u'Z') return 0;
    n = n * 26 + (c - u'A' + 1);
  }
  return n;
}

}  // namespace tavrin
