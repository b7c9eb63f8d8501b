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
