// The engine's object model on workbooks written by openpyxl and by LibreOffice: what the search and the sheet
// list rely on of each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/value_text.h"
#include "engine/model/book.h"
#include "engine/object_model/engine_application.h"
#include "support/find_walk.h"

namespace tavrin::engine {
namespace {

struct BookFile {
  const char* name;
  int32_t rows;
  std::vector<Text> worksheets;
};

class ObjectModelTest : public ::testing::TestWithParam<BookFile> {
 protected:
  void SetUp() override {
    app_ = factory_.Create();
    ASSERT_TRUE(app_);
    const std::string path = std::string(TAVRIN_ENGINE_FIXTURES) + "/" + GetParam().name;
    book_ = app_->GetWorkbooks()->Open(FromUtf8(path));
    ASSERT_TRUE(book_) << path << ": " << factory_.LastOpenError();
  }

  std::unique_ptr<xl::Worksheet> Sheet(const char16_t* name) { return book_->Worksheets(name); }

  // Find then FindNext until the find comes back to its first cell, as the search walks it.
  std::vector<Text> Walk(xl::Worksheet& sheet, const char16_t* from, const char16_t* to, const char16_t* what) {
    auto range = sheet.RangeOf(*sheet.Cells(1, from), *sheet.Cells(sheet.RowsCount(), to));
    xl::FindArgs args;
    args.what = what;
    return testing::FindWalk(*range, args);
  }

  EngineFactory factory_;
  std::unique_ptr<xl::Application> app_;
  std::shared_ptr<xl::Workbook> book_;
};

TEST_P(ObjectModelTest, WorksheetsInTabOrderWithoutChartSheets) {
  std::vector<Text> names;
  for (auto& sheet : app_->Worksheets()) names.push_back(sheet->Name());
  EXPECT_EQ(names, GetParam().worksheets);
  EXPECT_EQ(static_cast<bool>(Sheet(u"Chart")), names.size() == 4);
  EXPECT_TRUE(Sheet(u"order")) << "the application looks sheets up ignoring case";
}

TEST_P(ObjectModelTest, RowCountFollowsTheFormat) { EXPECT_EQ(Sheet(u"Order")->RowsCount(), GetParam().rows); }

TEST_P(ObjectModelTest, ColumnLettersName) {
  auto sheet = Sheet(u"Order");
  EXPECT_EQ(sheet->Cells(1, u"A")->Column(), 1);
  EXPECT_EQ(sheet->Cells(1, u"iv")->Column(), 256);
  EXPECT_FALSE(sheet->Cells(1, u"A1"));
}

TEST_P(ObjectModelTest, AddressesAreAbsolute) {
  auto sheet = Sheet(u"Order");
  EXPECT_EQ(*sheet->Cells(1, 1)->Address(), u"$A$1");
  EXPECT_EQ(*sheet->Cells(10, 27)->Address(), u"$AA$10");
  const bool xls = GetParam().rows == 65536;
  EXPECT_EQ(*sheet->Cells(sheet->RowsCount(), xls ? 256 : 16384)->Address(), xls ? u"$IV$65536" : u"$XFD$1048576");
}

TEST_P(ObjectModelTest, EndUpReachesTheLastFilledCell) {
  auto sheet = Sheet(u"Ends");
  const int32_t last = sheet->RowsCount();
  auto endRow = [&](int32_t row, const char16_t* column) { return sheet->Cells(row, column)->End(xl::xlUp)->Row(); };
  EXPECT_EQ(endRow(last, u"A"), 12);
  EXPECT_EQ(endRow(last, u"B"), 40);
  EXPECT_EQ(endRow(last, u"C"), 7);
  EXPECT_EQ(endRow(last, u"D"), 1) << "an empty column ends at row 1";
  EXPECT_EQ(endRow(last, u"E"), 20);
  EXPECT_EQ(endRow(20, u"E"), 6) << "from a filled cell with a gap above: the next filled cell";
  EXPECT_EQ(endRow(6, u"E"), 3) << "inside a block: its top";
  EXPECT_EQ(endRow(3, u"E"), 1);
}

// The search measures each sheet by the highest row that a jump up from a row reaches over its columns: asked at
// once, it must be what the application gives column by column, at the last row, inside the sheet's cells and past
// them, over columns that are not the book's and in a range given backwards.
TEST_P(ObjectModelTest, LastRowUpIsTheHighestJumpUpOfTheColumns) {
  for (const char16_t* name : {u"Order", u"Ends", u"Single"}) {
    auto sheet = Sheet(name);
    const int32_t last = sheet->RowsCount();
    for (const int32_t row : {last, last + 1, 41, 40, 20, 6, 2, 1, 0}) {
      for (const auto& [first, to] : std::vector<std::pair<int32_t, int32_t>>{
               {1, 256}, {1, 1}, {2, 2}, {3, 5}, {5, 3}, {0, 4}, {250, 300}, {16384, 16385}, {1, 20000}}) {
        EXPECT_EQ(sheet->LastRowUp(row, first, to), sheet->xl::Worksheet::LastRowUp(row, first, to))
            << ToUtf8(name) << " row " << row << " columns " << first << "-" << to;
      }
    }
  }
  auto ends = Sheet(u"Ends");
  EXPECT_EQ(ends->LastRowUp(ends->RowsCount(), 1, 256), 40);
  EXPECT_EQ(ends->LastRowUp(ends->RowsCount(), 3, 4), 7);
  EXPECT_EQ(ends->LastRowUp(ends->RowsCount(), 4, 4), 1) << "an empty column ends at row 1";
  EXPECT_TRUE(app_->Quit());
  EXPECT_EQ(ends->LastRowUp(1048576, 1, 256), 0) << "after a quit, as every range of it";
}

TEST_P(ObjectModelTest, FindWalksByColumnsAndTheTopLeftCellComesLast) {
  auto sheet = Sheet(u"Order");
  EXPECT_EQ(Walk(*sheet, u"A", u"B", u"key"), (std::vector<Text>{u"$A$5", u"$A$9", u"$B$2", u"$A$1"}));
  EXPECT_EQ(Walk(*sheet, u"B", u"C", u"key"), (std::vector<Text>{u"$B$2"}));
  EXPECT_TRUE(Walk(*sheet, u"A", u"C", u"absent").empty());
}

TEST_P(ObjectModelTest, ASingleHitComesBackFromFindNext) {
  auto sheet = Sheet(u"Single");
  auto range = sheet->RangeOf(*sheet->Cells(1, u"A"), *sheet->Cells(sheet->RowsCount(), u"IV"));
  xl::FindArgs args;
  args.what = u"KEY";
  auto first = range->Find(args);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first->Address(), u"$C$10");
  auto again = range->FindNext(*first);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again->Address(), u"$C$10");
}

TEST_P(ObjectModelTest, ValuesAreTheStoredValues) {
  auto sheet = Sheet(u"Order");
  EXPECT_EQ(sheet->Cells(5, 1)->Value().text, u"key A5");
  EXPECT_EQ(sheet->Cells(1, 4)->Value().number, 1234.5);
  EXPECT_EQ(sheet->Cells(2, 4)->Value().type, ValueType::Boolean);
  EXPECT_EQ(sheet->Cells(100, 4)->Value().type, ValueType::Empty);
}

// The text the search reads of a found cell, for every kind of cell, over whatever the buffer held before.
TEST_P(ObjectModelTest, ValueTextIsTheTextOfTheValue) {
  for (const char16_t* name : {u"Order", u"Ends"}) {
    auto sheet = Sheet(name);
    Text text = u"left over from a longer cell before";
    for (int32_t column = 1; column <= 6; ++column) {
      for (int32_t row = 1; row <= 45; ++row) {
        auto cell = sheet->Cells(row, column);
        cell->ValueTextTo(text);
        EXPECT_EQ(text, ValueText(cell->Value())) << ToUtf8(name) << " " << ToUtf8(*cell->Address());
      }
    }
  }
  auto sheet = Sheet(u"Order");
  auto range = sheet->RangeOf(*sheet->Cells(1, u"A"), *sheet->Cells(sheet->RowsCount(), u"B"));
  xl::FindArgs args;
  args.what = u"key";
  auto found = range->Find(args);
  ASSERT_TRUE(found);
  Text text;
  found->ValueTextTo(text);
  EXPECT_EQ(text, u"key A5") << "a found cell's text, read from the cell the find gave";
}

// Ranges and worksheets kept past the workbook and the instance that gave them answer as after a quit.
TEST_P(ObjectModelTest, RangesOutliveTheirInstance) {
  auto sheet = Sheet(u"Order");
  auto cell = sheet->Cells(5, 1);
  auto up = sheet->Cells(sheet->RowsCount(), 1)->End(xl::xlUp);
  ASSERT_TRUE(up);
  book_.reset();
  app_.reset();
  EXPECT_EQ(cell->Row(), 0);
  EXPECT_EQ(up->Column(), 0);
  Text text = u"x";
  cell->ValueTextTo(text);
  EXPECT_EQ(text, u"");
  EXPECT_EQ(cell->Value().type, ValueType::Empty);
  EXPECT_FALSE(sheet->Cells(1, 1));
}

TEST_P(ObjectModelTest, AfterQuitCallsFailAndCloseIsRefused) {
  auto sheet = Sheet(u"Order");
  EXPECT_TRUE(app_->Quit());
  EXPECT_FALSE(book_->Close());
  EXPECT_FALSE(sheet->Cells(1, 1));
  EXPECT_TRUE(app_->Worksheets().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ObjectModelTest,
                         // LibreOffice has no chart sheets: its .xls copy holds the chart on a worksheet.
                         ::testing::Values(BookFile{"find_order.xlsx", 1048576, {u"Order", u"Ends", u"Single"}},
                                           BookFile{"find_order.xls", 65536, {u"Order", u"Ends", u"Chart", u"Single"}}),
                         [](const auto& info) { return std::string(info.param.rows == 65536 ? "xls" : "xlsx"); });

// Sheets are looked up by name ignoring case, the first of two names that differ only in case found, chart sheets
// never: in a book of a few sheets, walked in order, as in one of many, looked up through an index.
TEST(EngineWorkbook, WorksheetsByNameIgnoringCaseFirstComesFirst) {
  for (const int padding : {0, 20}) {
    auto book = std::make_shared<Book>();
    book->SetRowCount(1048576);
    book->SetColumnCount(16384);
    const std::pair<const char16_t*, SheetKind> sheets[] = {{u"Chart", SheetKind::Chart},
                                                            {u"Data", SheetKind::Worksheet},
                                                            {u"data", SheetKind::Worksheet},
                                                            {u"ÄRGER", SheetKind::Worksheet},
                                                            {u"Chart", SheetKind::Worksheet}};
    for (const auto& [name, kind] : sheets) book->AddSheet(name, kind);
    for (int i = 0; i < padding; ++i) book->AddSheet(FromUtf8("p" + std::to_string(i)), SheetKind::Worksheet);
    // Each sheet's A1 holds its place, which tells which sheet of a name was given.
    for (int i = 0; i < 5 + padding; ++i) book->SetNumber(i, 1, 1, i, false);
    book->Finish();
    EngineFactory factory;
    factory.SetBookSource([&](const std::filesystem::path&) {
      OpenResult given;
      given.book = book;
      return std::optional<OpenResult>(std::move(given));
    });
    auto app = factory.Create();
    auto opened = app->GetWorkbooks()->Open(u"in-memory.xlsx");
    ASSERT_TRUE(opened);
    const struct {
      const char16_t* asked;
      int place;  // -1: none
    } cases[] = {
        {u"Data", 1},  {u"data", 1}, {u"DATA", 1}, {u"ärger", 3},
        {u"chart", 4}, {u"Dat", -1}, {u"", -1},    {u"P1", padding ? 6 : -1},
    };
    for (const auto& c : cases) {
      auto sheet = opened->Worksheets(c.asked);
      ASSERT_EQ(static_cast<bool>(sheet), c.place >= 0) << ToUtf8(c.asked) << " with " << padding;
      if (sheet) {
        EXPECT_EQ(sheet->Cells(1, 1)->Value().number, c.place) << ToUtf8(c.asked) << " with " << padding;
      }
    }
  }
}

TEST(EngineFactory, AMissingFileGivesNoWorkbookAndAReason) {
  EngineFactory factory;
  auto app = factory.Create();
  EXPECT_FALSE(app->GetWorkbooks()->Open(u"/nonexistent/book.xls"));
  EXPECT_EQ(factory.LastOpenError(), "no such file");
}

TEST(EngineFactory, ReadAheadGivesTheSameBooks) {
  EngineFactory factory;
  const std::string dir = TAVRIN_ENGINE_FIXTURES;
  factory.ReadAhead({dir + "/find_order.xlsx", dir + "/missing.xls", dir + "/find_order.xls"}, 2);
  auto app = factory.Create();
  EXPECT_TRUE(app->GetWorkbooks()->Open(FromUtf8(dir + "/find_order.xlsx")));
  EXPECT_FALSE(app->GetWorkbooks()->Open(FromUtf8(dir + "/missing.xls")));
  auto xls = app->GetWorkbooks()->Open(FromUtf8(dir + "/find_order.xls"));
  ASSERT_TRUE(xls);
  EXPECT_EQ(app->Worksheets().size(), 4u) << "the .xls, opened last, is the active workbook";
}

}  // namespace
}  // namespace tavrin::engine
