#include "text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace tavrin {

Text FromUtf8(std::string_view utf8) {
  Text out;
  out.reserve(utf8.size());
  AppendUtf8(out, utf8);
  return out;
}

void AppendUtf8(Text& out, std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const int32_t n = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {  // fast path: most cell text in a workbook is ASCII or already grouped
      out.push_back(static_cast<char16_t>(s[i++]));
      continue;
    }
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, n, c);
    AppendCodePoint(out, static_cast<char32_t>(c));
  }
}

std::string ToUtf8(TextView text) {
  // No code unit takes more than three bytes: a surrogate pair takes four for its two, a lone one three (U+FFFD).
  std::string out(3 * text.size(), '\0');
  char* w = out.data();
  for (size_t i = 0; i < text.size();) w = PutUtf8(NextCodePoint(text, i), w);
  out.resize(static_cast<size_t>(w - out.data()));
  return out;
}

void AppendCodePoint(Text& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    out.push_back(static_cast<char16_t>(U16_LEAD(cp)));
    out.push_back(static_cast<char16_t>(U16_TRAIL(cp)));
  }
}

Text Trim(TextView text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\u3000'; };
  size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return Text(text.substr(b, e - b));
}

namespace {

// Half-width forms of the full-width katakana U+30A1..U+30F6, by offset from U+30A1; 0 keeps the character.
// A second entry adds the voiced (U+FF9E) or semi-voiced (U+FF9F) sound mark.
struct HalfKana {
  char16_t base;
  char16_t mark;
};

constexpr HalfKana kKatakana[] = {
    {0xFF67, 0},      {0xFF71, 0},      {0xFF68, 0},      {0xFF72, 0},      {0xFF69, 0},
    {0xFF73, 0},                                                                               // ァアィイゥウ
    {0xFF6A, 0},      {0xFF74, 0},      {0xFF6B, 0},      {0xFF75, 0},                         // ェエォオ
    {0xFF76, 0},      {0xFF76, 0xFF9E}, {0xFF77, 0},      {0xFF77, 0xFF9E}, {0xFF78, 0},       // カガキギク
    {0xFF78, 0xFF9E}, {0xFF79, 0},      {0xFF79, 0xFF9E}, {0xFF7A, 0},      {0xFF7A, 0xFF9E},  // グケゲコゴ
    {0xFF7B, 0},      {0xFF7B, 0xFF9E}, {0xFF7C, 0},      {0xFF7C, 0xFF9E}, {0xFF7D, 0},       // サザシジス
    {0xFF7D, 0xFF9E}, {0xFF7E, 0},      {0xFF7E, 0xFF9E}, {0xFF7F, 0},      {0xFF7F, 0xFF9E},  // ズセゼソゾ
    {0xFF80, 0},      {0xFF80, 0xFF9E}, {0xFF81, 0},      {0xFF81, 0xFF9E}, {0xFF6F, 0},       // タダチヂッ
    {0xFF82, 0},      {0xFF82, 0xFF9E}, {0xFF83, 0},      {0xFF83, 0xFF9E}, {0xFF84, 0},       // ツヅテデト
    {0xFF84, 0xFF9E}, {0xFF85, 0},      {0xFF86, 0},      {0xFF87, 0},      {0xFF88, 0},       // ドナニヌネ
    {0xFF89, 0},      {0xFF8A, 0},      {0xFF8A, 0xFF9E}, {0xFF8A, 0xFF9F}, {0xFF8B, 0},       // ノハバパヒ
    {0xFF8B, 0xFF9E}, {0xFF8B, 0xFF9F}, {0xFF8C, 0},      {0xFF8C, 0xFF9E}, {0xFF8C, 0xFF9F},  // ビピフブプ
    {0xFF8D, 0},      {0xFF8D, 0xFF9E}, {0xFF8D, 0xFF9F}, {0xFF8E, 0},      {0xFF8E, 0xFF9E},  // ヘベペホボ
    {0xFF8E, 0xFF9F}, {0xFF8F, 0},      {0xFF90, 0},      {0xFF91, 0},      {0xFF92, 0},       // ポマミムメ
    {0xFF93, 0},      {0xFF6C, 0},      {0xFF94, 0},      {0xFF6D, 0},      {0xFF95, 0},       // モャヤュユ
    {0xFF6E, 0},      {0xFF96, 0},      {0xFF97, 0},      {0xFF98, 0},      {0xFF99, 0},       // ョヨラリル
    {0xFF9A, 0},      {0xFF9B, 0},      {0, 0},           {0xFF9C, 0},      {0, 0},            // レロヮワヰ
    {0, 0},           {0xFF66, 0},      {0xFF9D, 0},      {0xFF73, 0xFF9E}, {0, 0},
    {0, 0},  // ヱヲンヴヵヶ
};
static_assert(sizeof(kKatakana) / sizeof(kKatakana[0]) == 0x30F6 - 0x30A1 + 1);

// Appends the narrow form of one UTF-16 unit; returns false when the unit stays as it is.
bool AppendNarrowUnit(Text& out, char16_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) {
    out.push_back(static_cast<char16_t>(c - 0xFF01 + 0x21));
    return true;
  }
  if (c >= 0x30A1 && c <= 0x30F6) {
    const HalfKana& k = kKatakana[c - 0x30A1];
    if (k.base == 0) return false;
    out.push_back(k.base);
    if (k.mark) out.push_back(k.mark);
    return true;
  }
  char16_t n = 0;
  switch (c) {
    case 0x3000: n = u' '; break;
    case 0x30FC: n = 0xFF70; break;  // ー
    case 0x3002: n = 0xFF61; break;  // 。
    case 0x300C: n = 0xFF62; break;  // 「
    case 0x300D: n = 0xFF63; break;  // 」
    case 0x3001: n = 0xFF64; break;  // 、
    case 0x30FB: n = 0xFF65; break;  // ・
    case 0x309B: n = 0xFF9E; break;  // ゛
    case 0x309C: n = 0xFF9F; break;  // ゜
    case 0x30F7:
      out.push_back(0xFF9C);
      out.push_back(0xFF9E);
      return true;  // ヷ
    case 0x30FA:
      out.push_back(0xFF66);
      out.push_back(0xFF9E);
      return true;  // ヺ
    default: return false;
  }
  out.push_back(n);
  return true;
}

template <typename Map>
Text MapCodePoints(TextView text, Map map) {
  Text out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    char32_t c = text[i++];
    if (U16_IS_LEAD(c) && i < n && U16_IS_TRAIL(text[i])) {
      c = U16_GET_SUPPLEMENTARY(c, text[i]);
      ++i;
    }
    AppendCodePoint(out, map(c));
  }
  return out;
}

}  // namespace

void AppendNarrow(TextView text, Text& out) {
  for (char16_t c : text) {
    if (c < 0x3000 || !AppendNarrowUnit(out, c)) out.push_back(c);
  }
}

Text ToNarrow(TextView text) {
  Text out;
  out.reserve(text.size());
  AppendNarrow(text, out);
  return out;
}

void CaseFoldInPlace(Text& text) {
  for (char16_t& c : text) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    } else if (!U16_IS_SURROGATE(c)) {
      const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
      if (f < 0x10000) c = static_cast<char16_t>(f);
    }
  }
}

Text ToUpper(TextView text) {
  return MapCodePoints(text, [](char32_t c) { return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))); });
}

Text ToLower(TextView text) {
  return MapCodePoints(text, [](char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); });
}

Text CaseFold(TextView text) {
  return MapCodePoints(
      text, [](char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); });
}

}  // namespace tavrin
