#include "ooxml_text.h"

namespace tavrin::engine {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" at text[at], or -1.
int EscapeAt(const char16_t* text, size_t size, size_t at) {
  if (size - at < 7 || text[at] != u'_' || (text[at + 1] != u'x' && text[at + 1] != u'X') || text[at + 6] != u'_')
    return -1;
  int value = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    const char16_t c = text[i];
    const int h = c < 0x80 ? HexValue(static_cast<char>(c)) : -1;
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  return value;
}

}  // namespace

void AppendOoxmlText(Text& out, std::string_view s) {
  const size_t from = out.size();
  AppendUtf8(out, s);
  // Most texts hold no underscore, and a search of the UTF-8 is quicker than one of the UTF-16.
  if (s.find('_') != std::string_view::npos)
    out.resize(from + DecodeOoxmlEscapes(out.data() + from, out.size() - from));
}

size_t DecodeOoxmlEscapes(char16_t* text, size_t size) {
  size_t r = 0;
  while (r < size && text[r] != u'_') ++r;
  size_t w = r;
  while (r < size) {
    if (text[r] == u'_') {
      const int unit = EscapeAt(text, size, r);
      if (unit >= 0) {
        // A code unit, not a code point: a pair of escapes spells a surrogate pair.
        text[w++] = static_cast<char16_t>(unit);
        r += 7;
        continue;
      }
    }
    text[w++] = text[r++];
  }
  return w;
}

}  // namespace tavrin::engine
