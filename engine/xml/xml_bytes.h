#pragma once
// Character data read straight from the bytes, by the scanner's rules (xml_chars.h), for the direct readers (see
// XmlDirect): the steps of a reader that takes an element's content without an event per tag and text. Inline,
// and the hottest forced so: they run once per tag or character reference of the large parts (see
// bench/README.md), and inlined into their callers they cost no calls.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/attributes.h"
#include "base/text.h"
#include "xml_chars.h"

namespace tavrin::engine::xml {

// How far the direct reader got with a child: read, cut off by the end of the bytes, or not one it takes.
enum class Step : uint8_t { Ok, More, Refuse };

// Ends the step it stands in with the step of expr unless that one is Ok.
#define TAVRIN_XML_STEP(expr)                                   \
  do {                                                          \
    const ::tavrin::engine::xml::Step step_ = (expr);           \
    if (step_ != ::tavrin::engine::xml::Step::Ok) return step_; \
  } while (false)

// Where the text of an element goes in the direct reader: decoded to UTF-8, or nowhere (it must still be
// well-formed).
struct Utf8Out {
  std::string& out;
  void Run(const char* from, const char* to) { out.append(from, to); }
  void Multi(const char* p, int n) { out.append(p, static_cast<size_t>(n)); }
  void Code(uint32_t cp) { AppendUtf8CodePoint(out, cp); }
};
struct NoOut {
  void Run(const char*, const char*) {}
  void Multi(const char*, int) {}
  void Code(uint32_t) {}
};

// Character data up to the next '<', decoded by the scanner's rules; anything the scanner would give up on is
// refused, so that the events path meets it and decides.
template <typename Out>
Step ReadText(const char*& q, const char* end, Out& out) {
  const char* run = q;
  while (q < end) {
    const char c = *q;
    if (!(ClassOf(c) & kTextSpecial)) {
      ++q;
      continue;
    }
    out.Run(run, q);
    if (c == '<') return Step::Ok;
    if (static_cast<unsigned char>(c) >= 0x80) {
      const int n = Utf8Length(q, end);
      if (n == 0) return Step::Refuse;
      if (n < 0) return Step::More;
      out.Multi(q, n);
      q += n;
    } else if (c == '&') {
      uint32_t cp = 0;
      const int n = ReferenceAt(q, end, cp);
      if (n == 0) return Step::Refuse;
      if (n < 0) return Step::More;
      out.Code(cp);
      q += n;
    } else if (c == '\r') {
      if (q + 1 == end) return Step::More;
      out.Code('\n');
      q += q[1] == '\n' ? 2 : 1;
    } else if (c == ']') {
      if (end - q < 3) return Step::More;
      if (q[1] == ']' && q[2] == '>') return Step::Refuse;
      out.Code(']');
      ++q;
    } else {
      return Step::Refuse;  // a control character
    }
    run = q;
  }
  out.Run(run, q);
  return Step::More;
}

// A buffer of UTF-16 units written in place, without the clearing of a string's resize.
struct Units {
  std::unique_ptr<char16_t[]> data;
  size_t size = 0, capacity = 0;
  bool underscore = false;  // what was written holds a '_', which may start an escape

  void Clear() {
    size = 0;
    underscore = false;
  }
  // Room for `more` units after those written; where they go.
  char16_t* Room(size_t more) {
    if (capacity - size < more) {
      const size_t grown = std::max(2 * capacity, size + more + 64);
      std::unique_ptr<char16_t[]> bigger(new char16_t[grown]);
      if (size != 0) std::memcpy(bigger.get(), data.get(), size * sizeof(char16_t));
      data = std::move(bigger);
      capacity = grown;
    }
    return data.get() + size;
  }
  TextView View() const { return TextView(data.get(), size); }
};

// The character of a reference of five decimal digits, "&#NNNNN;", at p (8 bytes readable) when it is one of the
// basic plane's beyond ASCII (kana, kanji and the full-width forms all are); else 0, and the reference is read by
// the rules.
// The eight bytes are tested and the digits summed as one word, without a branch per byte.
TAVRIN_ALWAYS_INLINE char16_t FiveDigitReference(const char* p) {
  uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, 8);
  } else {
    for (int i = 7; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(p[i]);
  }
  // '&', '#' and ';' where they stand, and digits between: bytes 0x30 to 0x39, whose high half stays 3 with 6
  // added (no carry leaves a byte that passed the first test).
  constexpr uint64_t kFixedMask = 0xFF0000000000FFFF, kFixed = 0x3B00000000002326;
  constexpr uint64_t kHighHalves = 0x00F0F0F0F0F00000, kThrees = 0x0030303030300000, kSixes = 0x0006060606060000;
  if (((w & kFixedMask) ^ kFixed) | ((w & kHighHalves) ^ kThrees) | (((w + kSixes) & kHighHalves) ^ kThrees)) return 0;
  // The digits d0..d4 in bytes 0..4, then each byte as ten times itself plus the next: 10d0+d1, 10d1+d2,
  // 10d2+d3, ...; the value is the first of those times 1000, the third times 10, and d4.
  const uint64_t d = (w >> 16) & 0x0F0F0F0F0F;
  const uint64_t pairs = d * 10 + (d >> 8);
  const uint64_t v = (pairs & 0xFF) * 1000 + ((pairs >> 16) & 0xFF) * 10 + (d >> 32);
  if (v < 0x80 || v > 0xFFFD || (v >= 0xD800 && v < 0xE000)) return 0;
  return static_cast<char16_t>(v);
}

// Whether any of the eight bytes of w is zero.
TAVRIN_ALWAYS_INLINE bool AnyZeroByte(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  return ((w - kOnes) & ~w & kHighs) != 0;
}

// Whether the eight bytes at p (readable) are all plain text: printable ASCII other than '<', '&' and ']', which
// reach the cell as they stand; '_' among them is told in underscore.
TAVRIN_ALWAYS_INLINE bool EightPlain(const char* p, bool& underscore) {
  uint64_t w = 0;
  std::memcpy(&w, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  if (((w | ((w - 0x20 * kOnes) & ~w)) & kHighs) != 0) return false;  // beyond ASCII, or a control character
  if (AnyZeroByte(w ^ ('<' * kOnes)) || AnyZeroByte(w ^ ('&' * kOnes)) || AnyZeroByte(w ^ (']' * kOnes))) return false;
  underscore |= AnyZeroByte(w ^ ('_' * kOnes));
  return true;
}

// The same decoded to UTF-16 onto out, written in place: the text of inline strings, most of a sheet's bytes
// when a writer spells every character beyond ASCII as a character reference. Stops at the '<' after the text.
inline Step ReadText16(const char*& from, const char* end, Units& out) {
  // Read and written through locals: through the references the compiler would store them back with every byte.
  const char* q = from;
  bool underscore = false;
  while (true) {
    // Room for a stretch of the bytes at a time: a unit takes at least one byte, and a character or reference
    // begun within the stretch ends at most a few bytes after it.
    constexpr ptrdiff_t kStretch = 1024;
    const char* const stretchEnd = end - q > kStretch ? q + kStretch : end;
    char16_t* const base = out.Room(static_cast<size_t>(stretchEnd - q) + 16);
    char16_t* w = base;
    while (q < stretchEnd) {
      const char c = *q;
      if (!(ClassOf(c) & kTextSpecial)) {
        // Eight at once where the next is plain too: a single character between references is the usual case.
        if (end - q >= 8 && !(ClassOf(q[1]) & kTextSpecial) && EightPlain(q, underscore)) {
          for (int i = 0; i < 8; ++i) w[i] = static_cast<unsigned char>(q[i]);
          w += 8;
          q += 8;
          continue;
        }
        *w++ = static_cast<char16_t>(c);
        underscore |= c == '_';
        ++q;
        continue;
      }
      uint32_t cp = 0;
      if (c == '&') {
        // "&#NNNNN;" is how some writers spell every character beyond ASCII: decoded here, the rest by the rules.
        if (end - q >= 8) {
          if (char16_t unit = FiveDigitReference(q)) {
            // They come in runs, a word of kanji or kana each.
            do {
              *w++ = unit;
              q += 8;
            } while (end - q >= 8 && (unit = FiveDigitReference(q)) != 0);
            continue;
          }
        }
        int n = 0;
        if (end - q >= 4 && q[1] == '#' && q[2] >= '0' && q[2] <= '9') {
          const char* d = q + 2;
          uint32_t v = 0;
          while (d < end && d - q < 10 && *d >= '0' && *d <= '9') v = v * 10 + static_cast<uint32_t>(*d++ - '0');
          if (d < end && *d == ';' && ((v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD))) {
            cp = v;
            n = static_cast<int>(d + 1 - q);
          }
        }
        if (n == 0) n = ReferenceAt(q, end, cp);
        if (n == 0) return Step::Refuse;
        if (n < 0) return Step::More;
        q += n;
      } else if (c == '<') {
        out.size += static_cast<size_t>(w - base);
        out.underscore |= underscore;
        from = q;
        return Step::Ok;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        const int n = Utf8Length(q, end);
        if (n == 0) return Step::Refuse;
        if (n < 0) return Step::More;
        cp = Utf8CodePoint(q, n);
        q += n;
      } else if (c == '\r') {
        // Line ends reach the cell as "\n", as XML has them read.
        if (q + 1 == end) return Step::More;
        cp = '\n';
        q += q[1] == '\n' ? 2 : 1;
      } else if (c == ']') {
        if (end - q < 3) {
          if (q + 1 == end || q[1] == ']') return Step::More;  // "]]>" may follow
        } else if (q[1] == ']' && q[2] == '>') {
          return Step::Refuse;
        }
        cp = ']';
        ++q;
      } else {
        return Step::Refuse;  // a control character
      }
      if (cp < 0x10000) {
        *w++ = static_cast<char16_t>(cp);
        underscore |= cp == '_';  // "&#95;" starts an escape as a '_' does
      } else {
        cp -= 0x10000;
        *w++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *w++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      }
    }
    out.size += static_cast<size_t>(w - base);
    if (q == end) return Step::More;
  }
}

}  // namespace tavrin::engine::xml
