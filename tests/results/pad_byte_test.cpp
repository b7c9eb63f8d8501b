// Widths of the visible result rows in CP932 bytes, and the padding and cutting of a row to 50 bytes.
#include <gtest/gtest.h>

#include "results/pad_byte.h"

namespace tavrin {
namespace {

Text Repeat(const Text& unit, int n) {
  Text out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(CP932Width, Table) {
  const struct {
    const char* why;
    Text text;
    int bytes;
  } table[] = {
      {"ASCII", u"Az09 ~", 6},
      {"a control character", u"\t", 1},
      {"half-width katakana and their marks", u"ｱｶﾞｰ｡", 5},
      {"hiragana", u"あいう", 6},
      {"full-width katakana", u"アイウ", 6},
      {"kanji", u"東京都", 6},
      {"full-width letters and digits", u"ＡＢ１", 6},
      {"the ideographic space", u"\u3000", 2},
      {"Greek and Cyrillic of JIS X 0208", u"ΩЖ", 4},
      {"the full-width tilde", u"～", 2},
      {"NEC special characters", u"①Ⅰ", 4},
      {"IBM extension kanji", u"髙", 2},
      {"Korean, not in CP932", u"한국", 2},
      {"a letter with an accent, not in CP932", u"é", 1},
      {"the euro sign, not in CP932", u"€", 1},
      {"a kanji outside the BMP is one character", u"𠮷", 1},
      {"an emoji is one character", u"😀", 1},
      {"a lone surrogate counts one", Text(1, char16_t(0xD800)), 1},
      {"mixed", u"ABCあｱ𠮷한", 8},
      {"empty", u"", 0},
  };
  for (const auto& c : table) EXPECT_EQ(CP932Width(c.text), c.bytes) << c.why << ": \"" << ToUtf8(c.text) << "\"";
}

TEST(PadByte, RowsOfFiftyBytes) {
  const Text full = u"あ";
  const struct {
    const char* why;
    Text text;
    Text row;
  } table[] = {
      {"ten ASCII letters get 40 spaces", u"ABCDEFGHIJ", u"ABCDEFGHIJ" + Text(40, u' ')},
      {"ten full-width characters get 30 spaces", Repeat(full, 10), Repeat(full, 10) + Text(30, u' ')},
      {"sixty ASCII characters are cut to 50", Repeat(u"0123456789", 6), Repeat(u"0123456789", 5)},
      {"seventy full-width characters are cut to 50 characters", Repeat(full, 70), Repeat(full, 50)},
      {"thirty full-width characters come back unchanged", Repeat(full, 30), Repeat(full, 30)},
      {"twenty-five full-width characters are exactly 50 bytes", Repeat(full, 25), Repeat(full, 25)},
      {"49 bytes get one space", Repeat(full, 24) + u"a", Repeat(full, 24) + u"a "},
      {"the empty text gives 50 spaces", u"", Text(50, u' ')},
      {"half-width katakana count one byte", u"ｶﾞｽ", u"ｶﾞｽ" + Text(47, u' ')},
      {"Korean counts one byte a character", Repeat(u"한", 10), Repeat(u"한", 10) + Text(40, u' ')},
      {"a kanji outside CP932 and the BMP counts one byte but two units", u"𠮷", u"𠮷" + Text(48, u' ')},
      {"an emoji likewise", u"😀a", u"😀a" + Text(47, u' ')},
      {"a cut never leaves half of a surrogate pair", Repeat(u"a", 49) + u"😀", Repeat(u"a", 49)},
      {"a cut before a surrogate pair", Repeat(u"a", 50) + u"😀", Repeat(u"a", 50)},
      {"a pair just inside the cut stays", Repeat(u"a", 48) + u"😀b", Repeat(u"a", 48) + u"😀"},
  };
  for (const auto& c : table) {
    EXPECT_EQ(ToUtf8(PadByte(c.text, 50, u" ")), ToUtf8(c.row)) << c.why;
  }
}

TEST(PadByte, OtherWidthsAndFillers) {
  const struct {
    const char* why;
    Text text;
    int16_t width;
    Text filler;
    Text result;
  } table[] = {
      {"a two-character filler overshoots and is cut", u"ab", 5, u"xy", u"abxyx"},
      {"a full-width filler counts two bytes", u"a", 6, u"\u3000", u"a\u3000\u3000\u3000"},
      {"width zero gives the empty text", u"abc", 0, u" ", u""},
      // An empty filler could never reach the width; the text comes back cut rather than the call hanging.
      {"an empty filler", u"ab", 50, u"", u"ab"},
  };
  for (const auto& c : table) EXPECT_EQ(ToUtf8(PadByte(c.text, c.width, c.filler)), ToUtf8(c.result)) << c.why;
}

}  // namespace
}  // namespace tavrin
