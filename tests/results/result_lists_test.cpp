// The seven parallel lists: what one hit stores in each, the row width of List1, and the saturating count.
#include <gtest/gtest.h>

#include "results/pad_byte.h"
#include "results/result_lists.h"

namespace tavrin {
namespace {

Text Repeat(const Text& unit, int n) {
  Text out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(ResultLists, OneHitFillsEveryListFromTheStateOfTheMoment) {
  ModuleState state;
  ResultLists lists(state);
  state.gTarget = u"/d/a.xls";
  state.gFileName = u"a.xls";
  lists.AddHit(u"東京", 3, 7, u"Sheet1");
  state.gTarget = u"/d/b.xls";
  state.gFileName = u"b.xls";
  lists.AddHit(u"東京", 256, 65536, u"集計");

  ASSERT_EQ(lists.Count(), 2u);
  for (const auto* list : {&lists.List1(), &lists.List2(), &lists.lstKekka1(), &lists.lstKekka2(), &lists.lstKekka3(),
                           &lists.lstKekka4(), &lists.lstKekka5()}) {
    EXPECT_EQ(list->size(), 2u);
  }
  EXPECT_EQ(lists.List1()[0], lists.List1()[1]);  // same text, same row: only the hidden lists tell them apart
  EXPECT_EQ(lists.List1()[0], u"東京" + Text(46, u' '));
  EXPECT_EQ(lists.List2(), (std::vector<Text>{u"/d/a.xls", u"/d/b.xls"}));
  EXPECT_EQ(lists.lstKekka1(), (std::vector<Text>{u"東京", u"東京"}));
  EXPECT_EQ(lists.lstKekka2(), (std::vector<Text>{u"a.xls", u"b.xls"}));
  EXPECT_EQ(lists.lstKekka3(), (std::vector<Text>{u"Sheet1", u"集計"}));
  EXPECT_EQ(lists.lstKekka4(), (std::vector<Text>{u"3", u"256"}));
  EXPECT_EQ(lists.lstKekka5(), (std::vector<Text>{u"7", u"65536"}));
  EXPECT_EQ(state.gHit, 2);
}

// The count goes past what a 16-bit counter holds, with the lists.
TEST(ResultLists, CountIsTrueBeyond32767) {
  ModuleState state;
  ResultLists lists(state);
  for (int i = 0; i < 70000; ++i) lists.AddHit(u"x", 1, i + 1, u"S");
  EXPECT_EQ(state.gHit, 70000);
  EXPECT_EQ(lists.Count(), 70000u);
  EXPECT_EQ(lists.lstKekka5().back(), u"70000");
}

TEST(ResultLists, ClearEmptiesEveryListAndTheCount) {
  ModuleState state;
  ResultLists lists(state);
  lists.AddHit(u"x", 1, 1, u"S");
  lists.Clear();
  EXPECT_EQ(state.gHit, 0);
  for (const auto* list : {&lists.List1(), &lists.List2(), &lists.lstKekka1(), &lists.lstKekka2(), &lists.lstKekka3(),
                           &lists.lstKekka4(), &lists.lstKekka5()}) {
    EXPECT_TRUE(list->empty());
  }
}

// List1's rows: padded with half-width spaces to 50 CP932 bytes, or cut to 50 characters.
TEST(ResultLists, VisibleRowWidths) {
  const Text wide = u"全";
  struct Case {
    const char* name;
    Text text;
    Text row;
  } cases[] = {
      {"ten_ascii", u"ABCDEFGHIJ", u"ABCDEFGHIJ" + Text(40, u' ')},
      {"ten_wide", Repeat(wide, 10), Repeat(wide, 10) + Text(30, u' ')},
      {"empty", u"", Text(50, u' ')},
      {"sixty_ascii", Repeat(u"x", 60), Repeat(u"x", 50)},
      {"seventy_wide", Repeat(wide, 70), Repeat(wide, 50)},
      {"thirty_wide_unchanged", Repeat(wide, 30), Repeat(wide, 30)},
      {"half_width_katakana_one_byte", u"ｶﾀｶﾅ", u"ｶﾀｶﾅ" + Text(46, u' ')},
      {"odd_wide_overshoots", u"a" + Repeat(wide, 24), u"a" + Repeat(wide, 24) + Text(1, u' ')},
  };
  for (const Case& c : cases) {
    ModuleState state;
    ResultLists lists(state);
    lists.AddHit(c.text, 1, 1, u"S");
    EXPECT_EQ(ToUtf8(lists.List1()[0]), ToUtf8(c.row)) << c.name;
    EXPECT_EQ(lists.lstKekka1()[0], c.text) << c.name;
  }
}

}  // namespace
}  // namespace tavrin
