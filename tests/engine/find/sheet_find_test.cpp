// The find's walk order over one sheet: by columns, top to bottom, starting after a cell and wrapping around.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/find/find_hits.h"
#include "engine/find/sheet_find.h"

namespace tavrin::engine {
namespace {

class SheetFindTest : public ::testing::Test {
 protected:
  // Every hit of a Find over rect followed by FindNext until the walk returns to its first cell: as the search
  // steps through the hits matched once for the sheet, each step the same as the plain walk over the cells.
  std::vector<CellPos> Walk(const CellRect& rect, const char16_t* what) {
    book_->Finish();
    xl::FindArgs args;
    args.what = what;
    FindMatcher matcher(args);
    FindHits matched(book_, args);
    std::vector<CellPos> hits;
    auto hit = matched.Next(0, rect, CellPos{rect.top, rect.left}, 1);
    EXPECT_EQ(hit, FindInSheet(*book_, 0, rect, CellPos{rect.top, rect.left}, matcher));
    while (hit && (hits.empty() || !(*hit == hits.front())) && hits.size() < 100) {
      hits.push_back(*hit);
      const CellPos after = *hit;
      hit = matched.Next(0, rect, after, 1);
      EXPECT_EQ(hit, FindInSheet(*book_, 0, rect, after, matcher));
    }
    return hits;
  }

  void Put(int32_t row, int32_t column, const char16_t* text) { book_->SetText(0, row, column, text); }

  std::shared_ptr<Book> book_ = std::make_shared<Book>();
  int32_t sheet_ = book_->AddSheet(u"Sheet1", SheetKind::Worksheet);
};

TEST_F(SheetFindTest, TopLeftCellComesLast) {
  Put(5, 1, u"key");
  Put(1, 1, u"key");
  EXPECT_EQ(Walk({1, 1, 65536, 1}, u"key"), (std::vector<CellPos>{{5, 1}, {1, 1}}));
}

TEST_F(SheetFindTest, ColumnsLeftToRightRowsTopToBottom) {
  Put(2, 2, u"key");
  Put(9, 1, u"key");
  Put(3, 3, u"key");
  EXPECT_EQ(Walk({1, 1, 65536, 2}, u"key"), (std::vector<CellPos>{{9, 1}, {2, 2}}));
}

TEST_F(SheetFindTest, CellsOutsideTheRangeAreNotFound) {
  Put(41, 1, u"key");
  Put(10, 4, u"key");
  Put(40, 2, u"key");
  EXPECT_EQ(Walk({1, 1, 40, 3}, u"key"), (std::vector<CellPos>{{40, 2}}));
}

TEST_F(SheetFindTest, ASingleHitIsFoundAgainByFindNext) {
  Put(7, 3, u"only key here");
  book_->Finish();
  xl::FindArgs args;
  args.what = u"key";
  FindHits matched(book_, args);
  auto first = matched.Next(0, {1, 1, 100, 5}, {1, 1}, 1);
  ASSERT_TRUE(first);
  auto next = matched.Next(0, {1, 1, 100, 5}, *first, 1);
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, *first);
  EXPECT_EQ(FindInSheet(*book_, 0, {1, 1, 100, 5}, *first, FindMatcher(args)), *first);
}

TEST_F(SheetFindTest, NoMatchGivesNothing) {
  Put(1, 1, u"abc");
  EXPECT_TRUE(Walk({1, 1, 10, 10}, u"xyz").empty());
}

TEST_F(SheetFindTest, NumbersAndDatesMatchByTheirText) {
  book_->SetNumber(0, 3, 1, 1234.5, false);
  book_->SetNumber(0, 4, 1, 45296.375, true);  // 2024/01/05 9:00:00
  book_->SetBoolean(0, 5, 1, true);
  EXPECT_EQ(Walk({1, 1, 10, 1}, u"34.5"), (std::vector<CellPos>{{3, 1}}));
}

TEST(SheetFindDates, DateTextIsMatched) {
  Book book;
  book.AddSheet(u"S", SheetKind::Worksheet);
  book.SetNumber(0, 2, 2, 45296.375, true);
  book.Finish();
  xl::FindArgs args;
  args.what = u"2024/01/05 9:00:00";
  args.lookAt = xl::xlWhole;
  auto hit = FindInSheet(book, 0, {1, 1, 10, 5}, {1, 1}, FindMatcher(args));
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, (CellPos{2, 2}));
}

// The find matches what a formatted cell shows; the test that skips rendering must never drop a cell whose
// shown text matches, whatever the folding of case and width.
TEST(SheetFindShown, FormattedCellsMatchByTheirShownText) {
  struct Case {
    const char16_t* code;
    double value;
    const char16_t* what;
    bool whole, matchCase, matchByte;
    bool found;
  };
  const Case cases[] = {
      {u"#,##0", 1234, u"1,234", true, false, false, true},
      {u"#,##0", 1234, u"1234", true, false, false, false},
      {u"[$-411]ggge\"年\"", 45017, u"令和", false, false, false, true},
      {u"[$-411]ge.m.d", 45017, u"r5", false, false, false, true},  // case folded
      {u"[$-411]ge.m.d", 45017, u"r5", false, true, false, false},
      {u"[$-411]ge.m.d", 45017, u"Ｒ５", false, false, false, true},  // width folded
      {u"[$-411]ge.m.d", 45017, u"Ｒ５", false, false, true, false},
      {u"aaaa", 45017, u"土曜日", true, false, false, true},
      {u"aaaa", 45017, u"山田", false, false, false, false},
      {u"aaaa", 45017, u"?曜?", true, false, false, true},
      {u"0.0%", 0.125, u"*%", true, false, false, true},
      {u"yyyy/m/d", -5, u"-5", true, false, false, true},  // a date the format cannot show: its value text
      {u"\"合計\"0", 7, u"合計7", true, false, false, true},
  };
  for (const Case& c : cases) {
    Book book;
    book.AddSheet(u"S", SheetKind::Worksheet);
    book.SetNumber(0, 2, 1, c.value, true, book.AddFormat(c.code));
    book.Finish();
    xl::FindArgs args;
    args.what = c.what;
    args.lookAt = c.whole ? xl::xlWhole : xl::xlPart;
    args.matchCase = c.matchCase;
    args.matchByte = c.matchByte;
    const FindMatcher matcher(args);
    EXPECT_EQ(FindInSheet(book, 0, {1, 1, 10, 5}, {1, 1}, matcher).has_value(), c.found)
        << ToUtf8(c.code) << " / " << ToUtf8(c.what);
  }
}

TEST(SheetFindShown, TextCellsMatchByTheirTextSection) {
  Book book;
  book.AddSheet(u"S", SheetKind::Worksheet);
  book.SetText(0, 1, 1, u"山田", book.AddFormat(u"@\"様\""));
  book.SetText(0, 2, 1, u"田中", book.AddFormat(u"#,##0"));  // no text section: the text as it is
  book.Finish();
  xl::FindArgs args;
  args.what = u"山田様";
  args.lookAt = xl::xlWhole;
  EXPECT_EQ(FindInSheet(book, 0, {1, 1, 10, 5}, {1, 1}, FindMatcher(args)), (CellPos{1, 1}));
  args.what = u"田中";
  EXPECT_EQ(FindInSheet(book, 0, {1, 1, 10, 5}, {1, 1}, FindMatcher(args)), (CellPos{2, 1}));
}

}  // namespace
}  // namespace tavrin::engine
