/*
 * Checks the two functions that append stored UTF-8 text to a UTF-16 string, one decoding _xHHHH_
 * escapes and the other replacing malformed bytes with U+FFFD.
 */
#include "engine/xlsx/ooxml_text.h"

#include <gtest/gtest.h>

namespace tavrin::engine {
namespace {

TEST(OoxmlText, EscapesDecodeLeftToRight) {
  struct Case {
    const char* stored;
    std::u16string text;
  };
  const Case cases[] = {
      {"a_x000D_b", u"a\rb"},
      {"_x0009_", u"\t"},
      {"_x005F_x000D_", u"_x000D_"},  // an escaped underscore keeps what follows literal
      {"_x005f_", u"_"},
      {"_X0041_", u"A"},
      {"_xD83D__xDE00_", u"\U0001F600"},  // two escaped code units make one character
      {"_x00_", u"_x00_"},
      {"_x00G1_", u"_x00G1_"},
      {"_x0041", u"_x0041"},
      {"snake_case_name", u"snake_case_name"},
      {"表_x000A_計", u"表\n計"},
      {"", u""},
  };
  for (const Case& c : cases) {
    Text out;
    AppendOoxmlText(out, c.stored);
    EXPECT_EQ(out, c.text) << c.stored;
  }
}

TEST(OoxmlText, Utf8BecomesUtf16AndBadBytesBecomeReplacements) {
  Text out;
  AppendUtf8(out, "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
  EXPECT_EQ(out, u"Aéあ\U0001F600");
  out.clear();
  // The literal is split because a hex escape swallows every hex digit after it, the a included.
  // The cut three-byte sequence yields one replacement, not two.
  AppendUtf8(out,
             "\xFF"
             "a\xE3\x81");
  EXPECT_EQ(out, u"\uFFFDa\uFFFD");
}

}  // namespace
}  // namespace tavrin::engine
