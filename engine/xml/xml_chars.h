#pragma once
// The byte-level rules of the XML that the scanner reads, shared with the readers that take the content of a hot
// element straight from the bytes (see XmlDirect), so that both accept and decode exactly the same text.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace tavrin::engine::xml {

// Byte classes. Names are ASCII only: a name with other characters is legal XML but no writer of these parts
// uses one, and expat knows the Unicode name tables.
enum : uint8_t {
  kNameStart = 1,
  kNameChar = 2,
  kTextSpecial = 4,  // ends a plain run of character data
  kAttrSpecial = 8,  // ends a plain run of an attribute value (the quotes are checked apart)
};

constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t v = 0;
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || c == '_' || c == ':') v |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') v |= kNameChar;
    if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) v |= kTextSpecial | kAttrSpecial;
    if (c == '<' || c == '&') v |= kTextSpecial | kAttrSpecial;
    if (c == ']') v |= kTextSpecial;
    if (c == '\t' || c == '\n') v |= kAttrSpecial;  // normalized to a space in attribute values
    t[static_cast<size_t>(c)] = v;
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kClass = MakeClasses();

inline uint8_t ClassOf(char c) { return kClass[static_cast<unsigned char>(c)]; }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The length of the UTF-8 sequence at p if it encodes a character XML allows, 0 if it does not, -1 if it may run
// past end.
inline int Utf8Length(const char* p, const char* end) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  const unsigned c = u[0];
  int n = 0;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0)
      lo = 0xA0;  // overlong
    else if (c == 0xED)
      hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0)
      lo = 0x90;  // overlong
    else if (c == 0xF4)
      hi = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (end - p < n) return -1;
  if (u[1] < lo || u[1] > hi) return 0;
  for (int i = 2; i < n; ++i) {
    if (u[i] < 0x80 || u[i] > 0xBF) return 0;
  }
  if (c == 0xEF && u[1] == 0xBF && u[2] >= 0xBE) return 0;  // U+FFFE and U+FFFF are no characters
  return n;
}

// The code point of a sequence Utf8Length accepted, of n bytes.
inline uint32_t Utf8CodePoint(const char* p, int n) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  switch (n) {
    case 2: return (uint32_t{u[0]} & 0x1F) << 6 | (u[1] & 0x3F);
    case 3: return (uint32_t{u[0]} & 0x0F) << 12 | (uint32_t{u[1]} & 0x3F) << 6 | (u[2] & 0x3F);
    default:
      return (uint32_t{u[0]} & 0x07) << 18 | (uint32_t{u[1]} & 0x3F) << 12 | (uint32_t{u[2]} & 0x3F) << 6 |
             (u[3] & 0x3F);
  }
}

inline void AppendUtf8CodePoint(std::string& out, uint32_t cp) {
  const size_t at = out.size();
  if (out.capacity() < at + 4) out.reserve(std::max<size_t>(2 * out.capacity(), at + 64));
  out.resize(at + 4);
  out.resize(static_cast<size_t>(PutUtf8(cp, out.data() + at) - out.data()));
}

// Decodes the entity or character reference at p ('&') into cp: the bytes it spans, 0 when it is none that XML
// allows without a document type, -1 when it may run past end. Writers that keep to ASCII spell every other
// character this way, so this is hot.
inline int ReferenceAt(const char* p, const char* end, uint32_t& cp) {
  const char* q = p + 1;
  if (q < end && *q == '#') {
    ++q;
    const char* digits = q;
    cp = 0;
    if (q < end && *q == 'x') {
      digits = ++q;
      for (; q < end && *q != ';'; ++q) {
        const char d = *q;
        uint32_t v;
        if (d >= '0' && d <= '9')
          v = static_cast<uint32_t>(d - '0');
        else if (d >= 'a' && d <= 'f')
          v = static_cast<uint32_t>(d - 'a' + 10);
        else if (d >= 'A' && d <= 'F')
          v = static_cast<uint32_t>(d - 'A' + 10);
        else
          return 0;
        cp = cp * 16 + v;
        if (cp > 0x10FFFF) return 0;
      }
    } else {
      for (; q < end && *q != ';'; ++q) {
        const uint32_t v = static_cast<uint32_t>(*q - '0');
        if (v > 9) return 0;
        cp = cp * 10 + v;
        if (cp > 0x10FFFF) return 0;
      }
    }
    if (q == end) return -1;
    if (q == digits) return 0;
    const bool allowed = (cp >= 0x20 && cp <= 0xD7FF) || cp == 0x9 || cp == 0xA || cp == 0xD ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || cp >= 0x10000;
    if (!allowed) return 0;
    return static_cast<int>(q + 1 - p);
  }
  constexpr ptrdiff_t kLongestName = 6;  // "&quot;"
  const char* limit = end - p > kLongestName ? p + kLongestName : end;
  const char* semi = q;
  while (semi < limit && *semi != ';') ++semi;
  if (semi == limit) return end - p < kLongestName ? -1 : 0;
  const std::string_view name(q, static_cast<size_t>(semi - q));
  if (name == "lt")
    cp = '<';
  else if (name == "gt")
    cp = '>';
  else if (name == "amp")
    cp = '&';
  else if (name == "quot")
    cp = '"';
  else if (name == "apos")
    cp = '\'';
  else
    return 0;  // an entity that only a document type could declare
  return static_cast<int>(semi + 1 - p);
}

}  // namespace tavrin::engine::xml
