#include "sheet_part.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>

#include "base/attributes.h"
#include "cell_values.h"
#include "engine/xml/xml_chars.h"
#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_stream.h"
#include "ooxml_text.h"

namespace tavrin::engine {

namespace {

std::atomic<bool> gRowsDirect{true};

// Thrown at </sheetData> to stop the parse: what follows (merged cells, drawings, extensions) holds no values.
struct SheetDataDone {};

enum class CellType : uint8_t { Number, Shared, Boolean, Error, FormulaString, Inline, Date };

inline CellType TypeOf(std::string_view t) {
  if (t.empty()) return CellType::Number;
  switch (t[0]) {
    case 's': return t.size() == 1 ? CellType::Shared : t[1] == 't' ? CellType::FormulaString : CellType::Number;
    case 'b': return CellType::Boolean;
    case 'e': return CellType::Error;
    case 'i': return CellType::Inline;
    case 'd': return CellType::Date;
    default: return CellType::Number;
  }
}

// Attribute names without a prefix arrive bare from the namespace-aware parser.
bool NameIs(const char* name, char c) { return name[0] == c && name[1] == '\0'; }

uint32_t ParseUnsigned(std::string_view s, uint32_t fallback) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : fallback;
}

// The direct reader's small steps run once per tag, some thirty million times for a folder of workbooks: inlined
// into their callers they cost no calls.

// How far the direct reader got with a child: read, cut off by the end of the bytes, or not one it takes.
enum class Step : uint8_t { Ok, More, Refuse };

// Where the text of an element goes in the direct reader: decoded to UTF-8, or nowhere (it must still be
// well-formed).
struct Utf8Out {
  std::string& out;
  void Run(const char* from, const char* to) { out.append(from, to); }
  void Multi(const char* p, int n) { out.append(p, static_cast<size_t>(n)); }
  void Code(uint32_t cp) { xml::AppendUtf8CodePoint(out, cp); }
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
    if (!(xml::ClassOf(c) & xml::kTextSpecial)) {
      ++q;
      continue;
    }
    out.Run(run, q);
    if (c == '<') return Step::Ok;
    if (static_cast<unsigned char>(c) >= 0x80) {
      const int n = xml::Utf8Length(q, end);
      if (n == 0) return Step::Refuse;
      if (n < 0) return Step::More;
      out.Multi(q, n);
      q += n;
    } else if (c == '&') {
      uint32_t cp = 0;
      const int n = xml::ReferenceAt(q, end, cp);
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
  if (((w & kFixedMask) ^ kFixed) | ((w & kHighHalves) ^ kThrees) | (((w + kSixes) & kHighHalves) ^ kThrees))
    return 0;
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
Step ReadText16(const char*& from, const char* end, Units& out) {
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
      if (!(xml::ClassOf(c) & xml::kTextSpecial)) {
        // Eight at once where the next is plain too: a single character between references is the usual case.
        if (end - q >= 8 && !(xml::ClassOf(q[1]) & xml::kTextSpecial) && EightPlain(q, underscore)) {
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
        if (n == 0) n = xml::ReferenceAt(q, end, cp);
        if (n == 0) return Step::Refuse;
        if (n < 0) return Step::More;
        q += n;
      } else if (c == '<') {
        out.size += static_cast<size_t>(w - base);
        out.underscore |= underscore;
        from = q;
        return Step::Ok;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        const int n = xml::Utf8Length(q, end);
        if (n == 0) return Step::Refuse;
        if (n < 0) return Step::More;
        cp = xml::Utf8CodePoint(q, n);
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

// Whether the bytes at p spell a short name. Its length known where it is inlined, the compiler compares a word or
// two instead of calling: a loop of a branch per byte costs a misprediction wherever the bytes differ.
TAVRIN_ALWAYS_INLINE bool SameBytes(const char* p, std::string_view name) { return std::memcmp(p, name.data(), name.size()) == 0; }

// Whether the bytes at q begin with the given ones.
template <size_t N>
TAVRIN_ALWAYS_INLINE bool StartsWith(const char* q, const char* end, const char (&literal)[N]) {
  return static_cast<size_t>(end - q) >= N - 1 && SameBytes(q, std::string_view(literal, N - 1));
}

// Whether a local name is the given one, compared without a call.
template <size_t N>
bool Is(std::string_view name, const char (&literal)[N]) {
  if (name.size() != N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    if (name[i] != literal[i]) return false;
  }
  return true;
}

// White space up to the next '<': the only text the direct reader takes between elements.
TAVRIN_ALWAYS_INLINE Step SkipSpace(const char*& q, const char* end) {
  while (q < end && xml::IsSpace(*q)) ++q;
  if (q == end) return Step::More;
  return *q == '<' ? Step::Ok : Step::Refuse;
}

struct Attr {
  std::string_view name, value;
};
constexpr int kMaxAttrs = 8;

// The name of a tag at q ("<" already passed) when it is prefix:local (local alone for no prefix).
TAVRIN_ALWAYS_INLINE Step ReadName(const char*& q, const char* end, std::string_view prefix, std::string_view& local) {
  const char* from = q;
  if (q == end) return Step::More;
  if (!(xml::ClassOf(*q) & xml::kNameStart)) return Step::Refuse;
  const char* colon = nullptr;
  for (; q < end && (xml::ClassOf(*q) & xml::kNameChar); ++q) {
    if (*q == ':') {
      if (colon != nullptr) return Step::Refuse;
      colon = q;
    }
  }
  if (q == end) return Step::More;
  if (prefix.empty()) {
    if (colon != nullptr) return Step::Refuse;
    local = std::string_view(from, static_cast<size_t>(q - from));
    return Step::Ok;
  }
  if (colon == nullptr || std::string_view(from, static_cast<size_t>(colon - from)) != prefix) return Step::Refuse;
  local = std::string_view(colon + 1, static_cast<size_t>(q - colon - 1));
  return local.empty() || !(xml::ClassOf(local[0]) & xml::kNameStart) ? Step::Refuse : Step::Ok;
}

// The attributes of a start tag from just after its name through its '>' or "/>". Values with references or
// white space to normalize, namespace declarations, and more attributes than any of these elements has are
// refused: the events path decodes them.
Step ReadAttrs(const char*& q, const char* end, const XmlDirectScope& scope, Attr* attrs, int& count, bool& empty) {
  count = 0;
  while (true) {
    if (q == end) return Step::More;
    if (*q == '>') {
      ++q;
      empty = false;
      return Step::Ok;
    }
    if (*q == '/') {
      if (q + 1 == end) return Step::More;
      if (q[1] != '>') return Step::Refuse;
      q += 2;
      empty = true;
      return Step::Ok;
    }
    if (!xml::IsSpace(*q)) return Step::Refuse;
    while (q < end && xml::IsSpace(*q)) ++q;
    if (q == end) return Step::More;
    if (*q == '>' || *q == '/') continue;
    const char* name = q;
    if (!(xml::ClassOf(*q) & xml::kNameStart)) return Step::Refuse;
    size_t colon = std::string_view::npos;
    for (; q < end && (xml::ClassOf(*q) & xml::kNameChar); ++q) {
      if (*q == ':') {
        if (colon != std::string_view::npos) return Step::Refuse;
        colon = static_cast<size_t>(q - name);
      }
    }
    const std::string_view attrName(name, static_cast<size_t>(q - name));
    while (q < end && xml::IsSpace(*q)) ++q;
    if (q == end) return Step::More;
    if (*q != '=') return Step::Refuse;
    ++q;
    while (q < end && xml::IsSpace(*q)) ++q;
    if (q == end) return Step::More;
    const char quote = *q;
    if (quote != '"' && quote != '\'') return Step::Refuse;
    const char* value = ++q;
    // Values are short and all but always plain: their bytes' classes are gathered with one test per byte.
    const char* valueEnd = q;
    uint8_t classes = 0;
    while (valueEnd < end && *valueEnd != quote) classes |= xml::ClassOf(*valueEnd++);
    if (valueEnd == end) return Step::More;
    if (classes & xml::kAttrSpecial) {
      while (q < valueEnd) {
        const char c = *q;
        if (!(xml::ClassOf(c) & xml::kAttrSpecial)) {
          ++q;
          continue;
        }
        if (static_cast<unsigned char>(c) < 0x80) return Step::Refuse;
        const int n = xml::Utf8Length(q, valueEnd);
        if (n <= 0) return Step::Refuse;  // a character cannot hold the quote
        q += n;
      }
    }
    q = valueEnd;
    const std::string_view attrValue(value, static_cast<size_t>(q - value));
    ++q;
    if (Is(attrName, "xmlns")) return Step::Refuse;
    if (colon != std::string_view::npos) {
      if (colon == 0 || colon + 1 == attrName.size() || !(xml::ClassOf(attrName[colon + 1]) & xml::kNameStart) ||
          !scope.scanner.Bound(attrName.substr(0, colon)))
        return Step::Refuse;
    }
    for (int i = 0; i < count; ++i) {
      const std::string_view other = attrs[i].name;
      if (other.size() == attrName.size()) {
        size_t i2 = 0;
        while (i2 < other.size() && other[i2] == attrName[i2]) ++i2;
        if (i2 == other.size()) return Step::Refuse;
      }
      // Two prefixes may stand for one namespace: the events path tells whether the names are one.
      if (colon != std::string_view::npos) {
        const size_t otherColon = other.find(':');
        if (otherColon != std::string_view::npos && other.substr(otherColon) == attrName.substr(colon))
          return Step::Refuse;
      }
    }
    if (count == kMaxAttrs) return Step::Refuse;
    attrs[count++] = Attr{attrName, attrValue};
  }
}

// Where the name of a start tag at q ('<') ends when it is prefix:local followed by no other name character, else
// nullptr.
template <size_t N>
TAVRIN_ALWAYS_INLINE const char* TagNamed(const char* q, const char* end, std::string_view prefix, const char (&local)[N]) {
  const char* p = q + 1;
  if (!prefix.empty()) {
    if (end - p <= static_cast<ptrdiff_t>(prefix.size()) || std::memcmp(p, prefix.data(), prefix.size()) != 0 ||
        p[prefix.size()] != ':')
      return nullptr;
    p += prefix.size() + 1;
  }
  if (end - p <= static_cast<ptrdiff_t>(N - 1) || !SameBytes(p, std::string_view(local, N - 1))) return nullptr;
  p += N - 1;
  return xml::ClassOf(*p) & xml::kNameChar ? nullptr : p;
}

// Whether p (with at least two bytes after it) is at the end of a start tag: Read for '>' or "/>", with q past it
// and empty set, Refused for a '/' not followed by '>', None for anything else.
enum class TagEnd { None, Read, Refused };
TAVRIN_ALWAYS_INLINE TagEnd QuickTagEnd(const char* p, const char*& q, bool& empty) {
  if (*p == '>') {
    q = p + 1;
    empty = false;
    return TagEnd::Read;
  }
  if (*p != '/') return TagEnd::None;
  if (p[1] != '>') return TagEnd::Refused;
  q = p + 2;
  empty = true;
  return TagEnd::Read;
}

// The attributes of a start tag from just after its name through its '>' or "/>", when every one is spelled as
// writers spell those of rows and cells: a space, a one-letter name of `names` not seen before, '="', plain bytes
// and '"'. values[i] is that of names[i], with a null data() when absent. False for anything else, which leaves q
// where it was for ReadAttrs to read the tag by the full rules.
template <size_t N>
TAVRIN_ALWAYS_INLINE bool QuickAttrs(const char*& q, const char* end, const char (&names)[N], std::string_view* values,
                           bool& empty) {
  const char* p = q;
  unsigned seen = 0;
  while (true) {
    if (end - p < 2) return false;
    if (const TagEnd at = QuickTagEnd(p, q, empty); at != TagEnd::None) return at == TagEnd::Read;
    if (*p != ' ' || end - p < 5 || p[2] != '=' || p[3] != '"') return false;
    size_t i = 0;
    while (i + 1 < N && names[i] != p[1]) ++i;
    if (i + 1 == N || (seen & (1u << i))) return false;
    seen |= 1u << i;
    const char* const value = p + 4;
    p = value;
    while (p < end && *p != '"') {
      if (xml::ClassOf(*p) & xml::kAttrSpecial) return false;
      ++p;
    }
    if (p == end) return false;
    values[i] = std::string_view(value, static_cast<size_t>(p - value));
    ++p;
  }
}

// What a cell's start tag says, as QuickCellTag reads it.
struct CellTag {
  CellType type = CellType::Number;
  uint32_t style = 0;
  bool hasRef = false;
  int32_t row = 0, column = 0;  // of the reference when there is one, always within the sheet
};

// A cell's start tag from just after its name through its '>' or "/>", when it is spelled as writers spell it:
// attributes r (capitals and digits, within the sheet), s (digits) and t (a short plain value), in any order,
// each at most once and as ` name="value"`. False for anything else, which leaves q where it was for the full
// rules to read the tag.
TAVRIN_ALWAYS_INLINE bool QuickCellTag(const char*& q, const char* end, CellTag& tag, bool& empty) {
  // Three such attributes and the tag's end take fewer bytes than this, so no byte is checked against end.
  constexpr ptrdiff_t kLongest = 64;
  if (end - q < kLongest) return false;
  const char* p = q;
  unsigned seen = 0;
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c - '0')); };
  while (true) {
    if (const TagEnd at = QuickTagEnd(p, q, empty); at != TagEnd::None) return at == TagEnd::Read;
    if (p[0] != ' ' || p[2] != '=' || p[3] != '"') return false;
    const char name = p[1];
    p += 4;
    if (name == 'r' && !(seen & 1u)) {
      seen |= 1u;
      int32_t column = 0, row = 0;
      const char* const letters = p;
      while (p - letters < 3 && static_cast<unsigned char>(*p - 'A') < 26) column = column * 26 + (*p++ - 'A' + 1);
      const char* const digits = p;
      while (p - digits < 7 && digit(*p) <= 9) row = row * 10 + static_cast<int32_t>(digit(*p++));
      if (*p != '"' || p == digits || digits == letters || column > 16384 || row < 1 || row > 1048576)
        return false;
      tag.hasRef = true;
      tag.row = row;
      tag.column = column;
    } else if (name == 's' && !(seen & 2u)) {
      seen |= 2u;
      uint32_t style = 0;
      const char* const digits = p;
      while (p - digits < 5 && digit(*p) <= 9) style = style * 10 + digit(*p++);
      if (*p != '"' || p == digits) return false;
      tag.style = style;
    } else if (name == 't' && !(seen & 4u)) {
      seen |= 4u;
      // The two types of nearly every cell compared at once, without a loop whose end depends on the type.
      if (p[1] == '"' && p[0] == 'n') {
        tag.type = CellType::Number;
        p += 1;
      } else if (SameBytes(p, "inlineStr\"")) {
        tag.type = CellType::Inline;
        p += 9;
      } else {
        const char* const value = p;
        while (p - value < 10 && *p != '"' && !(xml::ClassOf(*p) & xml::kAttrSpecial)) ++p;
        if (*p != '"') return false;
        tag.type = TypeOf(std::string_view(value, static_cast<size_t>(p - value)));
      }
    } else {
      return false;
    }
    ++p;  // the closing quote
  }
}

// An end tag at q ('<'): "</" prefix:local, white space, '>'.
TAVRIN_ALWAYS_INLINE Step ReadEndTag(const char*& q, const char* end, std::string_view prefix, std::string_view local) {
  // Most often the whole tag is in the bytes and spelled as expected: compared at once.
  const size_t named = 2 + (prefix.empty() ? 0 : prefix.size() + 1) + local.size();
  if (static_cast<size_t>(end - q) > named && q[1] == '/' &&
      (prefix.empty() || (std::memcmp(q + 2, prefix.data(), prefix.size()) == 0 && q[2 + prefix.size()] == ':')) &&
      SameBytes(q + named - local.size(), local)) {
    if (q[named] == '>') {
      q += named + 1;
      return Step::Ok;
    }
    if (xml::ClassOf(q[named]) & xml::kNameChar) return Step::Refuse;
  }
  if (end - q < 2) return Step::More;
  if (q[1] != '/') return Step::Refuse;
  q += 2;
  std::string_view name;
  const Step s = ReadName(q, end, prefix, name);
  if (s != Step::Ok) return s;
  if (name != local) return Step::Refuse;
  while (q < end && xml::IsSpace(*q)) ++q;
  if (q == end) return Step::More;
  if (*q != '>') return Step::Refuse;
  ++q;
  return Step::Ok;
}

#define TAVRIN_STEP(expr)                 \
  do {                                    \
    const Step step_ = (expr);            \
    if (step_ != Step::Ok) return step_;  \
  } while (false)

// The next child of an element at q, after white space: its local name and attributes, or end set when it is the
// element's end tag (which is then read).
TAVRIN_ALWAYS_INLINE Step NextChild(const char*& q, const char* end, const XmlDirectScope& scope, std::string_view parent,
                          std::string_view& local, Attr* attrs, int& count, bool& empty, bool& endOfParent) {
  TAVRIN_STEP(SkipSpace(q, end));
  if (end - q < 2) return Step::More;
  if (q[1] == '/') {
    endOfParent = true;
    return ReadEndTag(q, end, scope.prefix, parent);
  }
  endOfParent = false;
  ++q;
  TAVRIN_STEP(ReadName(q, end, scope.prefix, local));
  return ReadAttrs(q, end, scope, attrs, count, empty);
}

// An element's text content up to and including its end tag; nested elements are refused.
template <typename Out>
Step ReadTextElement(const char*& q, const char* end, const XmlDirectScope& scope, std::string_view local,
                     Out& out) {
  TAVRIN_STEP(ReadText(q, end, out));
  return ReadEndTag(q, end, scope.prefix, local);
}

Step ReadTextElement16(const char*& q, const char* end, const XmlDirectScope& scope, Units& out) {
  TAVRIN_STEP(ReadText16(q, end, out));
  return ReadEndTag(q, end, scope.prefix, "t");
}

// A worksheet's cells, read either from the events of a parser (expat or the scanner) or straight from the bytes
// of <sheetData> for the shapes writers produce (see Read); both decide what a cell becomes by the same members.
class SheetHandler final : public XmlHandler, public XmlDirect {
 public:
  SheetHandler(const SheetContext& context, bool direct, SheetPaths* paths)
      : c_(context), direct_(direct), paths_(paths) {}

  void StartElement(const XmlName& name, const char** attrs) override {
    ++depth_;
    const std::string_view local = name.local;
    if (sheetDataDepth_ == 0) {
      if (local == "sheetData" && depth_ == 2) {
        sheetDataDepth_ = depth_;
        if (direct_) depth = static_cast<size_t>(depth_);
      }
      return;
    }
    const int level = depth_ - sheetDataDepth_;
    if (level == 1) {
      if (Is(local, "row")) {
        bool numbered = false;
        std::string_view r;
        for (const char** a = attrs; a[0] != nullptr; a += 2) {
          if (NameIs(a[0], 'r')) {
            r = a[1];
            numbered = true;
          }
        }
        StartRow(numbered, r);
        if (paths_ != nullptr) ++paths_->rowsByEvents;
      }
    } else if (level == 2) {
      if (Is(local, "c")) {
        CellType type = CellType::Number;
        uint32_t style = 0;
        std::string_view ref;
        bool hasRef = false;
        for (const char** a = attrs; a[0] != nullptr; a += 2) {
          const char* n = a[0];
          if (NameIs(n, 'r')) {
            ref = a[1];
            hasRef = true;
          } else if (NameIs(n, 't')) {
            type = TypeOf(a[1]);
          } else if (NameIs(n, 's')) {
            style = ParseUnsigned(a[1], 0);
          }
        }
        StartCell(type, style, hasRef ? &ref : nullptr);
        hasValue_ = false;
        hasInline_ = false;
      }
    } else if (level == 3) {
      if (Is(local, "v")) {
        collect_ = Collect::Value;
        hasValue_ = true;
        value_.clear();
      } else if (Is(local, "is")) {
        inInline_ = true;
        hasInline_ = true;
        inline_.clear();
      }
    } else if (inInline_) {
      // <is><t> or <is><r><t>; the <t> of a phonetic run <rPh> is left out.
      if (Is(local, "rPh")) {
        inPhonetic_ = true;
      } else if (Is(local, "t") && !inPhonetic_) {
        collect_ = Collect::Inline;
      }
    }
  }

  void EndElement(const XmlName& name) override {
    const int level = depth_ - sheetDataDepth_;
    --depth_;
    if (sheetDataDepth_ == 0) return;
    if (level == 0) throw SheetDataDone{};
    if (level == 2) {
      if (name.local == "c") {
        if (UsesInlineText(hasValue_, hasInline_)) {
          inline16_.clear();
          AppendOoxmlText(inline16_, inline_);
        }
        EndCell(hasValue_, value_, hasInline_, inline16_);
      }
    } else if (level == 3) {
      collect_ = Collect::None;
      inInline_ = false;
    } else if (inInline_) {
      if (name.local == "rPh") inPhonetic_ = false;
      collect_ = Collect::None;
    }
  }

  void Text(std::string_view text) override {
    if (collect_ == Collect::Value) {
      value_.append(text);
    } else if (collect_ == Collect::Inline) {
      inline_.append(text);
    }
  }

  // The direct reader: whole <row> elements in the shapes writers produce (cells of <v>, <f> and <is> with
  // its <t>, <r>, <rPr>, <rPh> and <phoneticPr>, all with the prefix of <sheetData>), written to the sink as
  // the events would have them written. A row it does not take goes to the events; when it gives a row up
  // half-way, the cells it wrote of it are written again by the events, with the same values.
  Taken Read(const char* p, const char* end, bool final, const XmlDirectScope& scope) override {
    if (scope.buffer != buffer_ || scope.prefix != prefix_) {
      buffer_ = scope.buffer;
      prefix_.assign(scope.prefix);
      rowsEnd_ = LastRowEnd(p, end);
    }
    const char* q = p;
    while (true) {
      while (q < end && xml::IsSpace(*q)) ++q;
      if (q == end || *q != '<') return Taken{static_cast<size_t>(q - p), false};
      const char* row = q;
      const int32_t lastRow = lastRow_;
      const Step step = ReadRow(q, end, final || row < rowsEnd_, scope);
      if (step != Step::Ok) {
        lastRow_ = lastRow;
        // A row cut off by the end of the bytes is waited for once: the next bytes most often complete it, and
        // a row still open after them (a very long one, or bytes arriving a few at a time) goes to the events,
        // which read it as it comes rather than from its start again with every chunk.
        const uint64_t rowAt = scope.at + static_cast<uint64_t>(row - p);
        const bool wait = step == Step::More && row >= rowsEnd_ && rowAt != waitedAt_;
        if (wait) waitedAt_ = rowAt;
        return Taken{static_cast<size_t>(row - p), wait};
      }
      if (paths_ != nullptr) ++paths_->rowsDirect;
    }
  }

 private:
  enum class Collect : uint8_t { None, Value, Inline };

  // Where the last end tag of a row in the bytes starts: a row that starts before it ends in these bytes.
  const char* LastRowEnd(const char* p, const char* end) const {
    const std::string closer = prefix_.empty() ? "</row" : "</" + prefix_ + ":row";
    const std::string_view bytes(p, static_cast<size_t>(end - p));
    for (size_t at = bytes.size(); at > 0;) {
      at = bytes.rfind(closer, at - 1);
      if (at == std::string_view::npos) break;
      const size_t after = at + closer.size();
      if (after < bytes.size() && (bytes[after] == '>' || xml::IsSpace(bytes[after]))) return p + at;
    }
    return p;
  }

  // One <row> at q. complete: the row's end is known to be in the bytes (or no more will come); else only a
  // row that is one empty tag is read, and nothing is written before its end has been seen.
  Step ReadRow(const char*& q, const char* end, bool complete, const XmlDirectScope& scope) {
    if (end - q < 2) return Step::More;
    if (q[1] == '/') return Step::Refuse;  // </sheetData>
    Attr* const attrs = attrs_;
    int count = 0;
    bool empty = false;
    bool numbered = false;
    std::string_view r;
    std::string_view local;
    const char* quick = TagNamed(q, end, scope.prefix, "row");
    if (quick != nullptr && QuickAttrs(quick, end, "r", &r, empty)) {
      q = quick;
      numbered = r.data() != nullptr;
    } else {
      ++q;
      TAVRIN_STEP(ReadName(q, end, scope.prefix, local));
      if (!Is(local, "row")) return Step::Refuse;
      TAVRIN_STEP(ReadAttrs(q, end, scope, attrs, count, empty));
      for (int i = 0; i < count; ++i) {
        if (Is(attrs[i].name, "r")) {
          r = attrs[i].value;
          numbered = true;
        }
      }
    }
    if (!empty && !complete) return Step::More;
    StartRow(numbered, r);
    if (empty) return Step::Ok;
    while (true) {
      // A cell tag as writers spell it is read at once; any other child, or the row's end, by the full rules.
      if (SkipSpace(q, end) != Step::Ok) return Step::Refuse;  // the row's end is in the bytes
      quick = TagNamed(q, end, scope.prefix, "c");
      if (CellTag tag; quick != nullptr && QuickCellTag(quick, end, tag, empty)) {
        q = quick;
        if (tag.hasRef) StartCellAt(tag.type, tag.style, RefParse::Ok, tag.row, tag.column);
        else StartCellAt(tag.type, tag.style, RefParse::NotAReference, 0, 0);
        const Step c = ReadCell(q, end, scope, empty);
        if (c != Step::Ok) return c == Step::More ? Step::Refuse : c;
        continue;
      }
      bool endOfRow = false;
      const Step s = NextChild(q, end, scope, "row", local, attrs, count, empty, endOfRow);
      if (s != Step::Ok) return s == Step::More ? Step::Refuse : s;  // the row's end is in the bytes
      if (endOfRow) return Step::Ok;
      if (!Is(local, "c")) return Step::Refuse;
      CellType type = CellType::Number;
      uint32_t style = 0;
      std::string_view ref;
      bool hasRef = false;
      for (int i = 0; i < count; ++i) {
        const std::string_view n = attrs[i].name;
        if (Is(n, "r")) {
          ref = attrs[i].value;
          hasRef = true;
        } else if (Is(n, "t")) {
          type = TypeOf(attrs[i].value);
        } else if (Is(n, "s")) {
          style = ParseUnsigned(attrs[i].value, 0);
        }
      }
      StartCell(type, style, hasRef ? &ref : nullptr);
      const Step c = ReadCell(q, end, scope, empty);
      if (c != Step::Ok) return c == Step::More ? Step::Refuse : c;
    }
  }

  // The rest of a <c> begun by StartCell, after its start tag.
  Step ReadCell(const char*& q, const char* end, const XmlDirectScope& scope, bool cellEmpty) {
    bool hasValue = false, hasInline = false;
    std::string_view value;
    bool read = cellEmpty;
    if (!cellEmpty && scope.prefix.empty()) {
      // What nearly every cell holds, tags spelled bare: <v>...</v> or <is><t>...</t></is>, then </c>. Anything
      // else, or more, is read on by the loop below from where this stopped, between two children.
      if (StartsWith(q, end, "<v>")) {
        q += 3;
        hasValue = true;
        TAVRIN_STEP(ReadValue(q, end, scope, value));
      } else if (StartsWith(q, end, "<is><t>")) {
        q += 7;
        hasInline = true;
        units_.Clear();
        TAVRIN_STEP(ReadTextElement16(q, end, scope, units_));
        if (StartsWith(q, end, "</is>")) q += 5;
        else TAVRIN_STEP(ReadInline(q, end, scope));
      }
      if (StartsWith(q, end, "</c>")) {
        q += 4;
        read = true;
      }
    }
    if (!read) {
      Attr* const attrs = attrs_;
      int count = 0;
      bool empty = false;
      std::string_view local;
      while (true) {
        bool endOfCell = false;
        TAVRIN_STEP(NextChild(q, end, scope, "c", local, attrs, count, empty, endOfCell));
        if (endOfCell) break;
        if (Is(local, "v")) {
          hasValue = true;
          value = {};
          if (!empty) TAVRIN_STEP(ReadValue(q, end, scope, value));
        } else if (Is(local, "f")) {
          NoOut none;
          if (!empty) TAVRIN_STEP(ReadTextElement(q, end, scope, "f", none));
        } else if (Is(local, "is")) {
          hasInline = true;
          units_.Clear();
          if (!empty) TAVRIN_STEP(ReadInline(q, end, scope));
        } else {
          return Step::Refuse;
        }
      }
    }
    if (UsesInlineText(hasValue, hasInline) && units_.underscore)
      units_.size = DecodeOoxmlEscapes(units_.data.get(), units_.size);
    // The two cells of nearly every sheet written here, as EndCell writes them, without its call and its choice
    // among every type.
    if (cellRow_ != 0) {
      if (type_ == CellType::Inline && hasInline) {
        if (units_.size != 0)
          c_.sink.SetText(c_.sheet, cellRow_, cellColumn_, units_.View(), c_.styles.Of(style_).format);
        return Step::Ok;
      }
      if (double plain = 0; type_ == CellType::Number && hasValue && ParsePlainDecimal(value, plain)) {
        const CellStyle cellStyle = c_.styles.Of(style_);
        c_.sink.SetNumber(c_.sheet, cellRow_, cellColumn_, plain, cellStyle.isDate, cellStyle.format);
        return Step::Ok;
      }
    }
    EndCell(hasValue, value, hasInline, units_.View());
    return Step::Ok;
  }

  // The text of a <v> up to its end tag: most often plain, and then read where it stands.
  Step ReadValue(const char*& q, const char* end, const XmlDirectScope& scope, std::string_view& value) {
    const char* from = q;
    while (q < end && !(xml::ClassOf(*q) & xml::kTextSpecial)) ++q;
    if (q < end && *q == '<') {
      value = std::string_view(from, static_cast<size_t>(q - from));
    } else {
      valueScratch_.assign(from, q);
      Utf8Out out{valueScratch_};
      TAVRIN_STEP(ReadText(q, end, out));
      value = valueScratch_;
    }
    return ReadEndTag(q, end, scope.prefix, "v");
  }

  // The content of an <is> up to its end tag: the text of its <t>, of the <t> of its runs, but not of its
  // phonetic runs.
  Step ReadInline(const char*& q, const char* end, const XmlDirectScope& scope) {
    Attr* const attrs = attrs_;
    int count = 0;
    bool empty = false, endOfParent = false;
    std::string_view local;
    while (true) {
      TAVRIN_STEP(NextChild(q, end, scope, "is", local, attrs, count, empty, endOfParent));
      if (endOfParent) return Step::Ok;
      if (empty) {
        if (!Is(local, "t") && !Is(local, "r") && !Is(local, "rPh") && !Is(local, "phoneticPr")) return Step::Refuse;
        continue;
      }
      if (Is(local, "t")) {
        TAVRIN_STEP(ReadTextElement16(q, end, scope, units_));
      } else if (Is(local, "r")) {
        while (true) {
          TAVRIN_STEP(NextChild(q, end, scope, "r", local, attrs, count, empty, endOfParent));
          if (endOfParent) break;
          if (Is(local, "t")) {
            if (!empty) TAVRIN_STEP(ReadTextElement16(q, end, scope, units_));
          } else if (Is(local, "rPr")) {
            if (!empty) {
              // Run properties: elements with attributes only.
              while (true) {
                TAVRIN_STEP(NextChild(q, end, scope, "rPr", local, attrs, count, empty, endOfParent));
                if (endOfParent) break;
                if (!empty) return Step::Refuse;
              }
            }
          } else {
            return Step::Refuse;
          }
        }
      } else if (Is(local, "rPh")) {
        NoOut none;
        while (true) {
          TAVRIN_STEP(NextChild(q, end, scope, "rPh", local, attrs, count, empty, endOfParent));
          if (endOfParent) break;
          if (!Is(local, "t")) return Step::Refuse;
          if (!empty) TAVRIN_STEP(ReadTextElement(q, end, scope, "t", none));
        }
      } else {
        return Step::Refuse;
      }
    }
  }

  void StartRow(bool numbered, std::string_view r) {
    int32_t row = lastRow_ + 1;
    if (numbered) row = ParseRowNumber(r);  // 0 when it is no row of the sheet
    else rowsByPosition_ = true;
    row_ = row;
    if (row > 0) lastRow_ = row;
    lastColumn_ = 0;
  }

  void StartCell(CellType type, uint32_t style, const std::string_view* ref) {
    RefParse parsed = RefParse::NotAReference;
    int32_t row = 0, column = 0;
    if (ref != nullptr) parsed = ParseCellRef(*ref, row, column);
    StartCellAt(type, style, parsed, row, column);
  }

  // The same with the reference read: row and column are those of an Ok one.
  TAVRIN_ALWAYS_INLINE void StartCellAt(CellType type, uint32_t style, RefParse parsed, int32_t row, int32_t column) {
    type_ = type;
    style_ = style;
    // Without a usable reference the cell is the next one of its row.
    bool refOk = parsed == RefParse::Ok;
    if (parsed == RefParse::NotAReference) {
      row = row_;
      column = lastColumn_ + 1;
      refOk = row > 0 && column <= 16384;
    }
    // A cell beyond XFD1048576 is dropped, but it still moves the next unreferenced cell on.
    cellRow_ = refOk ? row : 0;
    cellColumn_ = refOk ? column : 0;
    lastColumn_ = refOk ? column : lastColumn_ + 1;
  }

  // Whether the cell begun last shows the text of its <is> (which the caller then gives EndCell decoded).
  bool UsesInlineText(bool hasValue, bool hasInline) const {
    return cellRow_ != 0 && hasInline && (type_ == CellType::Inline || !hasValue);
  }

  // Writes the cell begun last from what it held: the text of its <v> (UTF-8, its XML decoded) and the text of
  // its <is> (UTF-16, escapes decoded; read only when UsesInlineText).
  void EndCell(bool hasValue, std::string_view value, bool hasInline, TextView inlineText) {
    if (cellRow_ == 0) return;
    const int32_t sheet = c_.sheet;
    if (type_ == CellType::Inline || (hasInline && !hasValue)) {
      // An inline-string cell with neither <is> nor <v> is blank.
      if (hasInline) {
        if (!inlineText.empty()) c_.sink.SetText(sheet, cellRow_, cellColumn_, inlineText, c_.styles.Of(style_).format);
      } else if (hasValue) {
        SetText(value);
      }
      return;
    }
    if (!hasValue) return;  // a formula without a cached value, or a styled blank
    switch (type_) {
      case CellType::Shared: {
        const uint32_t index = ParseUnsigned(value, UINT32_MAX);
        if (index >= c_.strings.size()) return;
        const uint32_t id = c_.strings[index];
        if (id != kNoSharedString) c_.sink.SetString(sheet, cellRow_, cellColumn_, id, c_.styles.Of(style_).format);
        return;
      }
      case CellType::Boolean: {
        const std::optional<double> v = ParseNumber(value);
        if (v) {
          c_.sink.SetBoolean(sheet, cellRow_, cellColumn_, *v != 0);
        } else if (value == "true" || value == "false") {
          c_.sink.SetBoolean(sheet, cellRow_, cellColumn_, value == "true");
        }
        return;
      }
      case CellType::Error:
        if (const std::optional<uint16_t> code = ErrorCode(value)) {
          c_.sink.SetError(sheet, cellRow_, cellColumn_, *code);
        } else {
          SetText(value);
        }
        return;
      case CellType::FormulaString:
      case CellType::Inline: SetText(value); return;
      case CellType::Date:
        if (const std::optional<double> serial = IsoDateSerial(value, c_.date1904))
          c_.sink.SetNumber(sheet, cellRow_, cellColumn_, *serial, true, c_.styles.Of(style_).format);
        return;
      case CellType::Number:
        if (const std::optional<double> v = ParseNumber(value)) {  // which tries a plain decimal first
          const CellStyle style = c_.styles.Of(style_);
          c_.sink.SetNumber(sheet, cellRow_, cellColumn_, *v, style.isDate, style.format);
        }
        return;
    }
  }

  void SetText(std::string_view utf8) {
    text_.clear();
    AppendOoxmlText(text_, utf8);
    if (!text_.empty()) c_.sink.SetText(c_.sheet, cellRow_, cellColumn_, text_, c_.styles.Of(style_).format);
  }

 public:
  // A row without a number takes the one after the row before it, which a piece of the part does not know.
  bool RowsNumberedByPosition() const { return rowsByPosition_; }

 private:
  const SheetContext& c_;
  const bool direct_;
  SheetPaths* paths_;
  bool rowsByPosition_ = false;
  int depth_ = 0;
  int sheetDataDepth_ = 0;
  int32_t row_ = 0;
  int32_t lastRow_ = 0;
  int32_t lastColumn_ = 0;
  int32_t cellRow_ = 0;
  int32_t cellColumn_ = 0;
  uint32_t style_ = 0;
  CellType type_ = CellType::Number;
  Collect collect_ = Collect::None;
  bool hasValue_ = false;
  bool hasInline_ = false;
  bool inInline_ = false;
  bool inPhonetic_ = false;
  std::string value_;
  std::string inline_;
  tavrin::Text inline16_;
  tavrin::Text text_;
  // The direct reader's view of the bytes it was last offered.
  uint64_t buffer_ = 0;
  std::string prefix_;
  const char* rowsEnd_ = nullptr;
  uint64_t waitedAt_ = UINT64_MAX;  // where in the part the row starts that the reader last waited for
  std::string valueScratch_;
  Units units_;  // the text of the <is> being read
  // One array for the attributes of every tag: each tag's are used before the next tag is read, and a fresh
  // array per tag would be cleared per tag.
  Attr attrs_[kMaxAttrs];
};

#undef TAVRIN_STEP

}  // namespace

void SetSheetRowsDirect(bool on) { gRowsDirect.store(on, std::memory_order_relaxed); }
bool SheetRowsDirect() { return gRowsDirect.load(std::memory_order_relaxed); }

// The scanner first; when it gives up, a fresh handler (the cells it wrote are written again, with the same values)
// and expat, which gives the exact error if the part is broken.
void ReadSheetPart(const ZipArchive& zip, std::string_view part, const SheetContext& context) {
  if (XmlScannerEnabled()) {
    SheetHandler handler(context, SheetRowsDirect(), nullptr);
    XmlScanner scanner(handler, &handler);
    bool done = false, gaveUp = false;
    zip.Stream(part, [&](const char* data, size_t size) {
      if (done || gaveUp) return;
      try {
        gaveUp = !scanner.Feed(data, size);
      } catch (const SheetDataDone&) {
        done = true;
      }
    });
    if (!done && !gaveUp) {
      try {
        gaveUp = !scanner.Finish();
      } catch (const SheetDataDone&) {
      }
    }
    if (!gaveUp) return;
  }
  SheetHandler handler(context, false, nullptr);
  XmlStream stream(handler);
  bool done = false;
  // After </sheetData> the rest is only inflated, not parsed: the archive's check of the part's bytes comes at
  // its end, and a damaged part must not pass for a good one.
  zip.Stream(part, [&](const char* data, size_t size) {
    if (done) return;
    try {
      stream.Feed(data, size);
    } catch (const SheetDataDone&) {
      done = true;
    }
  });
  if (!done) {
    try {
      stream.Finish();
    } catch (const SheetDataDone&) {
    }
  }
}

namespace {

bool ParsePiece(std::string_view xml, const SheetContext& context, SheetPaths* paths, size_t chunk) {
  if (XmlScannerEnabled()) {
    SheetHandler handler(context, SheetRowsDirect(), paths);
    XmlScanner scanner(handler, &handler);
    bool complete = false;
    try {
      if (chunk == 0) chunk = xml.size();
      complete = true;
      for (size_t at = 0; complete && at < xml.size(); at += chunk)
        complete = scanner.Feed(xml.data() + at, std::min(chunk, xml.size() - at));
      complete = complete && scanner.Finish();
    } catch (const SheetDataDone&) {
      complete = true;
    }
    if (complete) return !handler.RowsNumberedByPosition();
  }
  SheetHandler handler(context, false, paths);
  XmlStream stream(handler);
  try {
    stream.Feed(xml.data(), xml.size());
    stream.Finish();
  } catch (const SheetDataDone&) {
  }
  return !handler.RowsNumberedByPosition();
}

}  // namespace

bool ParseSheetPiece(std::string_view xml, const SheetContext& context) {
  return ParsePiece(xml, context, nullptr, 0);
}

void ParseSheetPart(std::string_view xml, const SheetContext& context, SheetPaths* paths, size_t chunk) {
  ParsePiece(xml, context, paths, chunk);
}

}  // namespace tavrin::engine
