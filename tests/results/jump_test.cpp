// The jump from a result row to its cell and the file double-click, against the double of the spreadsheet
// application: the order of the calls, the message of each failure, and that no instance is left behind.
#include "results/jump.h"

#include <gtest/gtest.h>

#include "fake_xl.h"
#include "support/recording_messages.h"

namespace tavrin {
namespace {

using testing::RecordingMessages;

class JumpTest : public ::testing::Test {
 protected:
  JumpTest() {
    fake::Book book;
    book.sheets.emplace_back(u"Sheet1");
    book.sheets.emplace_back(u"売上 2024");
    book.sheets.back().Put(u"C7", u"hit");
    factory.files[u"/data/book.xls"] = std::move(book);
  }
  fake::Factory factory;
  RecordingMessages messages;
};

TEST_F(JumpTest, OpensActivatesSelectsAndOnlyThenShows) {
  JumpToCell(factory, messages, u"/data/book.xls", u"売上 2024", u"7", u"3");
  EXPECT_TRUE(messages.errors.empty());
  const std::vector<std::string> expected{"Create", "Open /data/book.xls", "Visible true"};
  EXPECT_EQ(factory.record.calls, expected);
  // Shown, so left to the user: released without Quit.
  EXPECT_EQ(factory.record.Count("Quit"), 0);
  EXPECT_TRUE(factory.record.AllReleased());
}

TEST_F(JumpTest, EachJumpCreatesItsOwnInstance) {
  JumpToCell(factory, messages, u"/data/book.xls", u"Sheet1", u"1", u"1");
  JumpToCell(factory, messages, u"/data/book.xls", u"売上 2024", u"7", u"3");
  EXPECT_EQ(factory.record.Count("Create"), 2);
  EXPECT_EQ(factory.record.Count("Visible true"), 2);
}

TEST_F(JumpTest, OpenVisibleShowsTheWorkbookWithoutASheetOrCell) {
  OpenVisible(factory, messages, u"/data/book.xls");
  const std::vector<std::string> expected{"Create", "Open /data/book.xls", "Visible true"};
  EXPECT_EQ(factory.record.calls, expected);
  EXPECT_TRUE(messages.errors.empty());
  EXPECT_TRUE(factory.record.AllReleased());
}

struct FailureCase {
  const char* name;
  Text path, sheet, row, column;
  Text message;
  bool creates;  // whether an instance is created before the failure shows
};

class JumpFailureTest : public JumpTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(JumpFailureTest, ReportsOnceShowsNothingAndQuitsTheHiddenInstance) {
  const FailureCase& c = GetParam();
  JumpToCell(factory, messages, c.path, c.sheet, c.row, c.column);
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0], c.message);
  EXPECT_TRUE(messages.questions.empty());
  EXPECT_EQ(factory.record.Count("Visible true"), 0);
  EXPECT_EQ(factory.record.Count("Create"), c.creates ? 1 : 0);
  EXPECT_EQ(factory.record.Count("Quit"), c.creates ? 1 : 0);
  EXPECT_TRUE(factory.record.AllReleased());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, JumpFailureTest,
    ::testing::Values(
        FailureCase{"NoRowSelected", u"", u"", u"", u"", u"結果の行が選択されていません。", false},
        // The double knows no reason, so the message has none.
        FailureCase{"WorkbookGone", u"/data/gone.xls", u"Sheet1", u"1", u"1",
                    u"「/data/gone.xls」を開けませんでした。\n"
                    u"ファイルが見つかりません。移動、名前の変更または削除された可能性があります。",
                    true},
        FailureCase{"SheetRenamed", u"/data/book.xls", u"売上 2023", u"7", u"3",
                    u"シート「売上 "
                    u"2023」が見つかりません。検索の後でシート名が変更されたか、シートが削除された可能性があります。",
                    true},
        FailureCase{"RowEmpty", u"/data/book.xls", u"Sheet1", u"", u"3", u"行番号「」が正しくありません。", true},
        FailureCase{"RowNotANumber", u"/data/book.xls", u"Sheet1", u"7行", u"3", u"行番号「7行」が正しくありません。",
                    true},
        FailureCase{"RowZero", u"/data/book.xls", u"Sheet1", u"0", u"3", u"行番号「0」が正しくありません。", true},
        FailureCase{"ColumnNotANumber", u"/data/book.xls", u"Sheet1", u"7", u"C", u"列番号「C」が正しくありません。",
                    true},
        FailureCase{"ColumnNegative", u"/data/book.xls", u"Sheet1", u"7", u"-3", u"列番号「-3」が正しくありません。",
                    true},
        FailureCase{"RowBeyondTheSheet", u"/data/book.xls", u"Sheet1", u"65537", u"1",
                    u"行65537、列1のセルはシート「Sheet1」の範囲外です。", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(JumpTest, NoApplicationIsReported) {
  factory.createFails = true;
  JumpToCell(factory, messages, u"/data/book.xls", u"Sheet1", u"1", u"1");
  OpenVisible(factory, messages, u"/data/book.xls");
  ASSERT_EQ(messages.errors.size(), 2u);
  EXPECT_EQ(messages.errors[0], u"ブックを表示するアプリケーションを起動できませんでした。");
  EXPECT_EQ(messages.errors[1], messages.errors[0]);
}

TEST_F(JumpTest, OpenVisibleOfAMissingFileQuitsItsInstance) {
  OpenVisible(factory, messages, u"/data/gone.xlsx");
  ASSERT_EQ(messages.errors.size(), 1u);
  EXPECT_EQ(messages.errors[0],
            u"「/data/gone.xlsx」を開けませんでした。\n"
            u"ファイルが見つかりません。移動、名前の変更または削除された可能性があります。");
  EXPECT_EQ(factory.record.Count("Quit"), 1);
  EXPECT_EQ(factory.record.Count("Visible true"), 0);
  EXPECT_TRUE(factory.record.AllReleased());
}

TEST(CellNumberOf, CaptionsAsTheConversionReadsThem) {
  struct Case {
    Text caption;
    int32_t max, expected;
  } cases[] = {
      {u"1", 256, 1},
      {u"256", 256, 256},
      {u"257", 256, 0},
      {u" 12 ", 100, 12},
      {u"\u300012", 100, 12},
      {u"", 100, 0},
      {u"  ", 100, 0},
      {u"0", 100, 0},
      {u"1.5", 100, 0},
      {u"+3", 100, 0},
      {u"1 2", 100, 0},
      {u"１２", 100, 0},
      {u"99999999999999999999", INT32_MAX, 0},
      {u"1048576", INT32_MAX, 1048576},
  };
  for (const Case& c : cases) EXPECT_EQ(CellNumberOf(c.caption, c.max), c.expected) << ToUtf8(c.caption);
}

}  // namespace
}  // namespace tavrin
