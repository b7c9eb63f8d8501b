#include "ooxml_text.h"

namespace tavrin::engine {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of an escape "_xHHHH_" at the start of s, or -1.
int EscapeAt(std::string_view s) {
  if (s.size() < 7 || s[0] != '_' || (s[1] != 'x' && s[1] != 'X') || s[6] != '_') return -1;
  int value = 0;
  for (size_t i = 2; i < 6; ++i) {
    const int h = HexValue(s[i]);
    if (h < 0) return -1;
    value = value * 16 + h;
  }
  return value;
}

}  // namespace


void AppendOoxmlText(Text& out, std::string_view s) {
  while (!s.empty()) {
    const size_t underscore = s.find('_');
    if (underscore == std::string_view::npos) {
      AppendUtf8(out, s);
      return;
    }
    AppendUtf8(out, s.substr(0, underscore));
    s.remove_prefix(underscore);
    const int unit = EscapeAt(s);
    if (unit >= 0) {
      // A code unit, not a code point: a pair of escapes spells a surrogate pair.
      out.push_back(static_cast<char16_t>(unit));
      s.remove_prefix(7);
    } else {
      out.push_back(u'_');
      s.remove_prefix(1);
    }
  }
}

}  // namespace tavrin::engine
