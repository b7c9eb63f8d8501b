// The match options as find settings, and the sub-keyword test on a found cell.
#include <gtest/gtest.h>

#include "search/hit_test.h"

namespace tavrin {
namespace {

TEST(MatchOptions, EveryCombinationOfTheFourBoxes) {
  for (int bits = 0; bits < 16; ++bits) {
    const bool exact = bits & 1, matchCase = bits & 2, width = bits & 4, trim = bits & 8;
    const MatchSettings s = MatchOptions(exact, matchCase, width, trim);
    const std::string what = "exact=" + std::to_string(exact) + " case=" + std::to_string(matchCase) +
                             " width=" + std::to_string(width) + " trim=" + std::to_string(trim);
    // Exact match tells case and width apart whatever the two boxes show; trim follows its box either way.
    EXPECT_EQ(s.lookAt, exact ? 1 : 2) << what;
    EXPECT_EQ(s.matchCase, exact || matchCase) << what;
    EXPECT_EQ(s.matchByte, exact || width) << what;
    EXPECT_EQ(s.trim, trim) << what;
  }
}

struct SubCase {
  const char* why;
  Text cell;
  Text sub;
  bool matchCase, width, trim;
  bool hit;
};

TEST(SubKeywordTest, Table) {
  const SubCase table[] = {
      // Every item must occur, in any order.
      {"both items, other order", u"大阪と東京", u"東京,大阪", false, false, false, true},
      {"one item missing", u"東京", u"東京,大阪", false, false, false, false},
      {"items may overlap", u"東京都", u"東京,京都", false, false, false, true},
      {"the same item twice", u"東京", u"東京,東京", false, false, false, true},
      // Empty items.
      {"a trailing comma adds an empty item that always occurs", u"東京タワー", u"東京,", false, false, false, true},
      {"... so it still needs the other item", u"大阪", u"東京,", false, false, false, false},
      {"a leading comma likewise", u"東京タワー", u",東京", false, false, false, true},
      {"a single comma accepts every cell", u"何でも", u",", false, false, false, true},
      {"two commas accept every cell", u"x", u",,", false, false, false, true},
      {"an empty item does not occur in an empty text", u"", u",", false, false, false, false},
      // Only the half-width comma separates.
      {"a full-width comma is part of one item", u"東京，大阪", u"東京，大阪", false, false, false, true},
      {"... which the two names apart do not contain", u"大阪と東京", u"東京，大阪", false, true, false, false},
      {"... even with width not told apart, the item is one", u"大阪と東京", u"東京，大阪", false, false, false, false},
      {"a narrowed full-width comma is then a comma in the text", u"東京,大阪", u"東京，大阪", false, false, false,
       true},
      // Trim.
      {"trim: spaces around an item go", u"東京", u" 東京 ", false, false, true, true},
      {"no trim: the spaces must occur", u"東京", u" 東京 ", false, false, false, false},
      {"no trim: and they do", u"在 東京 都", u" 東京 ", false, false, false, true},
      {"trim keeps inner spaces", u"東京都", u" 東 京 ", false, false, true, false},
      {"trim: each item on its own", u"東京と大阪", u" 東京 , 大阪 ", false, false, true, true},
      {"trim: ideographic spaces go too", u"東京", u"\u3000東京\u3000", false, true, true, true},
      {"no trim, width not told apart: an ideographic space matches a space", u"在 東京", u"\u3000東京", false, false,
       false, true},
      {"no trim, width told apart: it does not", u"在 東京", u"\u3000東京", false, true, false, false},
      {"spaces only, trim: the one item is empty, every cell is a hit", u"東京", u"   ", false, false, true, true},
      {"spaces only, no trim: the cell must hold them", u"東京", u"   ", false, false, false, false},
      {"spaces only, no trim: and it does", u"東   京", u"   ", false, false, false, true},
      // Case.
      {"case not told apart", u"xABCx", u"abc", false, false, false, true},
      {"case told apart", u"xABCx", u"abc", true, false, false, false},
      {"case told apart, same case", u"xabcx", u"abc", true, false, false, true},
      {"case not told apart, Greek", u"ΣΟΦΙΑ", u"σοφια", false, false, false, true},
      // Width, and width with case.
      {"width and case not told apart: full-width keyword, lower-case cell", u"abc", u"ＡＢＣ", false, false, false,
       true},
      {"case told apart, width not: ABC matches", u"ABC", u"ＡＢＣ", true, false, false, true},
      {"case told apart, width not: abc does not", u"abc", u"ＡＢＣ", true, false, false, false},
      {"width told apart, case not: full-width letters fold among themselves", u"ＡＢＣ", u"ａｂｃ", false, true, false,
       true},
      {"width told apart: full-width keyword, half-width cell", u"ABC", u"ＡＢＣ", false, true, false, false},
      {"width told apart: half-width keyword, full-width cell", u"ＡＢＣ", u"ABC", false, true, false, false},
      {"width not told apart: full-width digits in the cell", u"No.１２３", u"123", false, false, false, true},
      {"katakana: full-width keyword, half-width cell", u"ﾃﾞｰﾀﾍﾞｰｽ", u"データ", false, false, false, true},
      {"katakana: half-width keyword, full-width cell", u"データベース", u"ﾃﾞｰﾀ", false, false, false, true},
      {"katakana, width told apart", u"データベース", u"ﾃﾞｰﾀ", false, true, false, false},
      {"semi-voiced katakana", u"パン", u"ﾊﾟﾝ", false, false, false, true},
      {"hiragana is not katakana", u"でーた", u"データ", false, false, false, false},
      // What the cell is compared with: its text, also for a number, from the first character on.
      {"a number's text", u"1234.5", u"34.5", false, false, false, true},
      {"the keyword at the very start", u"東京", u"東", false, false, false, true},
      {"the keyword at the very end", u"東京", u"京", false, false, false, true},
      {"a keyword longer than the cell", u"東", u"東京", false, false, false, false},
  };
  for (const SubCase& c : table) {
    EXPECT_EQ(SubKeywordTest(c.cell, c.sub, c.matchCase, c.width, c.trim), c.hit)
        << c.why << ": cell \"" << ToUtf8(c.cell) << "\", sub keywords \"" << ToUtf8(c.sub)
        << "\", case=" << c.matchCase << " width=" << c.width << " trim=" << c.trim;
  }
}

}  // namespace
}  // namespace tavrin
