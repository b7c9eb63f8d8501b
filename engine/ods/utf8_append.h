#pragma once
// Appends UTF-8 character data (as the XML parser hands it, already validated) to a UTF-16 buffer in place, so
// that collecting a cell's text costs no allocation once the buffer has grown to its working size.
#include <cstdint>
#include <string_view>

#include "search/text.h"

namespace tavrin::engine {

inline void AppendUtf8(Text& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++p;
      continue;
    }
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || end - p <= extra) {  // a stray byte cannot come from expat; stay safe anyway
      out.push_back(u'\uFFFD');
      ++p;
      continue;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    p += extra + 1;
    AppendCodePoint(out, cp);
  }
}

}  // namespace tavrin::engine
