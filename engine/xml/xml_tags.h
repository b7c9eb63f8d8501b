#pragma once
// Tags read straight from the bytes, by the scanner's rules, for the direct readers (see XmlDirect): names,
// attributes, start and end tags in the shapes writers produce, each refusing what the scanner's events must
// decide. Inline like the text steps beside them (xml_bytes.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/attributes.h"
#include "xml_bytes.h"
#include "xml_chars.h"
#include "xml_scanner.h"

namespace tavrin::engine::xml {

// Whether the bytes at p spell a short name. Its length known where it is inlined, the compiler compares a word or
// two instead of calling: a loop of a branch per byte costs a misprediction wherever the bytes differ.
TAVRIN_ALWAYS_INLINE bool SameBytes(const char* p, std::string_view name) {
  return std::memcmp(p, name.data(), name.size()) == 0;
}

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
  while (q < end && IsSpace(*q)) ++q;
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
  if (!(ClassOf(*q) & kNameStart)) return Step::Refuse;
  const char* colon = nullptr;
  for (; q < end && (ClassOf(*q) & kNameChar); ++q) {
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
  return local.empty() || !(ClassOf(local[0]) & kNameStart) ? Step::Refuse : Step::Ok;
}

// The attributes of a start tag from just after its name through its '>' or "/>". Values with references or
// white space to normalize, namespace declarations, and more attributes than any of these elements has are
// refused: the events path decodes them.
inline Step ReadAttrs(const char*& q, const char* end, const XmlDirectScope& scope, Attr* attrs, int& count,
                      bool& empty) {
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
    if (!IsSpace(*q)) return Step::Refuse;
    while (q < end && IsSpace(*q)) ++q;
    if (q == end) return Step::More;
    if (*q == '>' || *q == '/') continue;
    const char* name = q;
    if (!(ClassOf(*q) & kNameStart)) return Step::Refuse;
    size_t colon = std::string_view::npos;
    for (; q < end && (ClassOf(*q) & kNameChar); ++q) {
      if (*q == ':') {
        if (colon != std::string_view::npos) return Step::Refuse;
        colon = static_cast<size_t>(q - name);
      }
    }
    const std::string_view attrName(name, static_cast<size_t>(q - name));
    while (q < end && IsSpace(*q)) ++q;
    if (q == end) return Step::More;
    if (*q != '=') return Step::Refuse;
    ++q;
    while (q < end && IsSpace(*q)) ++q;
    if (q == end) return Step::More;
    const char quote = *q;
    if (quote != '"' && quote != '\'') return Step::Refuse;
    const char* value = ++q;
    // Values are short and all but always plain: their bytes' classes are gathered with one test per byte.
    const char* valueEnd = q;
    uint8_t classes = 0;
    while (valueEnd < end && *valueEnd != quote) classes |= ClassOf(*valueEnd++);
    if (valueEnd == end) return Step::More;
    if (classes & kAttrSpecial) {
      while (q < valueEnd) {
        const char c = *q;
        if (!(ClassOf(c) & kAttrSpecial)) {
          ++q;
          continue;
        }
        if (static_cast<unsigned char>(c) < 0x80) return Step::Refuse;
        const int n = Utf8Length(q, valueEnd);
        if (n <= 0) return Step::Refuse;  // a character cannot hold the quote
        q += n;
      }
    }
    q = valueEnd;
    const std::string_view attrValue(value, static_cast<size_t>(q - value));
    ++q;
    if (Is(attrName, "xmlns")) return Step::Refuse;
    if (colon != std::string_view::npos) {
      if (colon == 0 || colon + 1 == attrName.size() || !(ClassOf(attrName[colon + 1]) & kNameStart) ||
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
TAVRIN_ALWAYS_INLINE const char* TagNamed(const char* q, const char* end, std::string_view prefix,
                                          const char (&local)[N]) {
  const char* p = q + 1;
  if (!prefix.empty()) {
    if (end - p <= static_cast<ptrdiff_t>(prefix.size()) || std::memcmp(p, prefix.data(), prefix.size()) != 0 ||
        p[prefix.size()] != ':')
      return nullptr;
    p += prefix.size() + 1;
  }
  if (end - p <= static_cast<ptrdiff_t>(N - 1) || !SameBytes(p, std::string_view(local, N - 1))) return nullptr;
  p += N - 1;
  return ClassOf(*p) & kNameChar ? nullptr : p;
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
      if (ClassOf(*p) & kAttrSpecial) return false;
      ++p;
    }
    if (p == end) return false;
    values[i] = std::string_view(value, static_cast<size_t>(p - value));
    ++p;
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
    if (ClassOf(q[named]) & kNameChar) return Step::Refuse;
  }
  if (end - q < 2) return Step::More;
  if (q[1] != '/') return Step::Refuse;
  q += 2;
  std::string_view name;
  const Step s = ReadName(q, end, prefix, name);
  if (s != Step::Ok) return s;
  if (name != local) return Step::Refuse;
  while (q < end && IsSpace(*q)) ++q;
  if (q == end) return Step::More;
  if (*q != '>') return Step::Refuse;
  ++q;
  return Step::Ok;
}

// The next child of an element at q, after white space: its local name and attributes, or end set when it is the
// element's end tag (which is then read).
TAVRIN_ALWAYS_INLINE Step NextChild(const char*& q, const char* end, const XmlDirectScope& scope,
                                    std::string_view parent, std::string_view& local, Attr* attrs, int& count,
                                    bool& empty, bool& endOfParent) {
  TAVRIN_XML_STEP(SkipSpace(q, end));
  if (end - q < 2) return Step::More;
  if (q[1] == '/') {
    endOfParent = true;
    return ReadEndTag(q, end, scope.prefix, parent);
  }
  endOfParent = false;
  ++q;
  TAVRIN_XML_STEP(ReadName(q, end, scope.prefix, local));
  return ReadAttrs(q, end, scope, attrs, count, empty);
}

// An element's text content up to and including its end tag; nested elements are refused.
template <typename Out>
Step ReadTextElement(const char*& q, const char* end, const XmlDirectScope& scope, std::string_view local, Out& out) {
  TAVRIN_XML_STEP(ReadText(q, end, out));
  return ReadEndTag(q, end, scope.prefix, local);
}

}  // namespace tavrin::engine::xml
