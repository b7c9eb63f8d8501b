#pragma once
// Text as the whole program handles it: UTF-16, so that lengths and cuts count the same characters that the
// Windows tool this replaces counted, and so that Qt takes it without conversion.
#include <string>
#include <string_view>

namespace tavrin {

using Text = std::u16string;
using TextView = std::u16string_view;

Text FromUtf8(std::string_view utf8);
// The same, appended to out: collecting text from a parser costs no allocation once out has grown. Ill-formed
// bytes become U+FFFD.
void AppendUtf8(Text& out, std::string_view utf8);
std::string ToUtf8(TextView text);

// The code point at text[i], i moved past it; a lone surrogate (from a damaged workbook) reads as U+FFFD, so that
// no ill-formed UTF-8 is ever written.
inline char32_t NextCodePoint(TextView text, size_t& i) {
  const char32_t c = text[i++];
  if (c < 0xD800 || c > 0xDFFF) return c;
  if (c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  return 0xFFFD;
}

// Writes cp as UTF-8 at w, which has room for four bytes; gives the end of what was written.
inline char* PutUtf8(char32_t cp, char* w) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

// Removes leading and trailing U+0020 and U+3000: the Japanese platform's trim removes both, and a keyword typed
// with a trailing full-width space is common.
Text Trim(TextView text);

// The narrow form used when width is not told apart: full-width ASCII variants become ASCII, the ideographic space
// becomes a space, full-width katakana and their punctuation become half-width (a voiced or semi-voiced katakana
// becomes two characters). Hiragana and kanji stay.
Text ToNarrow(TextView text);

// The same, appended to out, for hot loops that reuse one buffer.
void AppendNarrow(TextView text, Text& out);

// Unicode simple upper-casing (full-width Latin letters included).
Text ToUpper(TextView text);

// Unicode simple lower-casing.
Text ToLower(TextView text);

// Unicode simple case folding, for comparisons that ignore case.
Text CaseFold(TextView text);

// Simple case folding in place; characters whose folded form has another UTF-16 length are left as they are.
void CaseFoldInPlace(Text& text);

// Writes the UTF-16 form of one code point to the end of out.
void AppendCodePoint(Text& out, char32_t cp);

}  // namespace tavrin
