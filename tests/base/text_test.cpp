// The narrow form, upper-casing, case folding and trimming that the hit test compares texts with.
#include <gtest/gtest.h>

#include "base/text.h"

namespace tavrin {
namespace {

struct MapCase {
  const char* why;
  Text in;
  Text out;
};

void ExpectAll(const std::vector<MapCase>& table, Text (*convert)(TextView)) {
  for (const MapCase& c : table) {
    EXPECT_EQ(ToUtf8(convert(c.in)), ToUtf8(c.out)) << c.why << ": input \"" << ToUtf8(c.in) << "\"";
  }
}

TEST(ToNarrow, Table) {
  ExpectAll(
      {
          {"full-width ASCII, first and last of the block", u"！～", u"!~"},
          {"full-width letters, digits and symbols", u"ＡＢｃ１２３＃＠（）", u"ABc123#@()"},
          {"full-width reverse solidus and grave", u"＼｀", u"\\`"},
          {"ideographic space becomes a space", u"東\u3000京", u"東 京"},
          {"plain katakana", u"アイウエオカキクケコ", u"ｱｲｳｴｵｶｷｸｹｺ"},
          {"small katakana", u"ァィゥェォッャュョ", u"ｧｨｩｪｫｯｬｭｮ"},
          {"voiced katakana become two characters", u"ガギグゲゴザダバ", u"ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞﾀﾞﾊﾞ"},
          {"semi-voiced katakana become two characters", u"パピプペポ", u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
          {"vu", u"ヴ", u"ｳﾞ"},
          {"wo and n", u"ヲン", u"ｦﾝ"},
          {"a word of katakana and the long mark", u"データベース", u"ﾃﾞｰﾀﾍﾞｰｽ"},
          {"Japanese punctuation", u"ー。「」、・", u"ｰ｡｢｣､･"},
          {"hiragana stay", u"ひらがながぱ", u"ひらがながぱ"},
          {"kanji stay", u"東京都漢字", u"東京都漢字"},
          {"half-width forms stay", u"abc ｶﾞｰ｡", u"abc ｶﾞｰ｡"},
          {"a character outside the BMP stays whole", u"𠮷野家", u"𠮷野家"},
          {"Korean stays", u"한국", u"한국"},
          {"empty", u"", u""},
          {"mixed", u"ＡＢＣ株式会社　テスト", u"ABC株式会社 ﾃｽﾄ"},
      },
      ToNarrow);
}

TEST(ToNarrow, AppendNarrowAddsToWhatIsThere) {
  Text out = u"x";
  AppendNarrow(u"ガＡ", out);
  EXPECT_EQ(ToUtf8(out), ToUtf8(u"xｶﾞA"));
}

TEST(ToUpper, Table) {
  ExpectAll(
      {
          {"ASCII", u"abcXYZ09", u"ABCXYZ09"},
          {"full-width Latin letters", u"ａｂｃｚ", u"ＡＢＣＺ"},
          {"accented Latin", u"éàœ", u"ÉÀŒ"},
          {"Greek final and plain sigma", u"σς", u"ΣΣ"},
          {"Cyrillic", u"жд", u"ЖД"},
          {"sharp s has no simple upper case", u"ß", u"ß"},
          {"a letter outside the BMP", u"\U00010428", u"\U00010400"},
          {"kana, kanji and half-width katakana stay", u"あア東ｱ", u"あア東ｱ"},
          {"empty", u"", u""},
      },
      ToUpper);
}

TEST(CaseFold, Table) {
  ExpectAll(
      {
          {"ASCII", u"ABCxyz", u"abcxyz"},
          {"full-width Latin letters", u"ＡＢＣ", u"ａｂｃ"},
          {"both sigmas fold to one", u"Σς", u"σσ"},
          {"sharp s folds simply to itself", u"ß", u"ß"},
          {"kelvin sign folds to k", u"\u212A", u"k"},
          {"a letter outside the BMP", u"\U00010400", u"\U00010428"},
          {"kana and kanji stay", u"あア東", u"あア東"},
      },
      CaseFold);
}

TEST(CaseFold, InPlaceAgreesWithTheCopyingFormOnTheBmp) {
  for (const Text& s : {Text(u"ABCxyz"), Text(u"ＡＢＣ"), Text(u"Σς"), Text(u"\u212A"), Text(u"ÀÉÎ東京")}) {
    Text inPlace = s;
    CaseFoldInPlace(inPlace);
    EXPECT_EQ(ToUtf8(inPlace), ToUtf8(CaseFold(s))) << ToUtf8(s);
  }
}

TEST(Trim, Table) {
  ExpectAll(
      {
          {"half-width spaces both ends", u"  東京  ", u"東京"},
          {"ideographic spaces both ends", u"\u3000東京\u3000\u3000", u"東京"},
          {"both kinds mixed", u" \u3000 東京\u3000 ", u"東京"},
          {"inner spaces stay", u" 東 京\u3000都 ", u"東 京\u3000都"},
          {"spaces only", u" \u3000 ", u""},
          {"empty", u"", u""},
          {"a tab is not a space", u"\t東京\t", u"\t東京\t"},
          {"a no-break space is not a space", u"\u00A0東京", u"\u00A0東京"},
          {"nothing to trim", u"東京", u"東京"},
      },
      Trim);
}

}  // namespace
}  // namespace tavrin
