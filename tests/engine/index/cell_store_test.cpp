// The cell store gives back the book its reader filled: over the whole corpus, every sheet's cells as the dumps
// show them (value, shown text, format code), the sheets' names and kinds, the active sheet and the damage; and a
// header or a frame that does not decode is refused, never trusted.
#include <gtest/gtest.h>

#include <memory>

#include "engine/index/cell_store.h"
#include "engine/index/index_store.h"
#include "engine/model/cell_dump.h"
#include "engine/open/open_book.h"
#include "support/corpus_manifest.h"

namespace tavrin::engine::index {
namespace {

void ExpectSameBook(const Book& a, const Book& b, const std::string& what) {
  for (const DumpField field : {DumpField::Value, DumpField::Shown, DumpField::FormatCode}) {
    ASSERT_EQ(DumpCells(a, field), DumpCells(b, field)) << what;
  }
  ASSERT_EQ(a.Sheets().size(), b.Sheets().size()) << what;
  for (size_t i = 0; i < a.Sheets().size(); ++i) {
    EXPECT_EQ(a.Sheets()[i].name, b.Sheets()[i].name) << what;
    EXPECT_EQ(a.Sheets()[i].kind, b.Sheets()[i].kind) << what;
  }
  EXPECT_EQ(a.ActiveWorksheet(), b.ActiveWorksheet()) << what;
  EXPECT_EQ(a.Damage(), b.Damage()) << what;
  EXPECT_EQ(a.Date1904(), b.Date1904()) << what;
  EXPECT_EQ(a.RowCount(), b.RowCount()) << what;
  EXPECT_EQ(a.ColumnCount(), b.ColumnCount()) << what;
}

TEST(CellStore, EveryCorpusBookComesBackAsItWasRead) {
  const std::filesystem::path corpus = TAVRIN_CORPUS_DIR;
  const auto entries = tavrin::testing::ReadCorpusManifest(corpus);
  if (entries.empty()) GTEST_SKIP() << "no corpus at " << corpus;
  size_t books = 0;
  for (const auto& e : entries) {
    const OpenResult opened = OpenBook(corpus / e.path);
    if (!opened.book) continue;
    const EncodedBook encoded = EncodeBook(*opened.book);
    const auto back = DecodeBook(encoded.header, encoded.sheets);
    ExpectSameBook(*opened.book, *back, e.path);
    ++books;
  }
  EXPECT_GT(books, 2000u);
}

std::unique_ptr<Book> SmallBook(bool damaged = true) {
  auto made = std::make_unique<Book>();
  Book& book = *made;
  const int32_t a = book.AddSheet(u"一", SheetKind::Worksheet);
  book.AddSheet(u"Chart", SheetKind::Chart);
  const int32_t c = book.AddSheet(u"三", SheetKind::Worksheet);
  book.SetText(a, 1, 1, u"東京");
  book.SetText(a, 3, 2, Text(u"\xD800x", 2));  // a lone surrogate, as a damaged file may hold
  book.SetNumber(a, 2, 1, 45000.25, true, book.AddFormat(u"yyyy/m/d h:mm"));
  book.SetBoolean(c, 5, 3, true);
  book.SetError(c, 6, 3, 7);
  book.SetNumber(c, 1048576, 16384, -1.5, false, book.AddFormat(u"0.00;[Red]-0.00"));
  book.SetActiveSheet(c);
  book.SetDate1904(true);
  if (damaged) book.NoteDamage("a sheet cut short");
  book.Finish();
  return made;
}

TEST(CellStore, OnlyTheSheetsGivenHoldTheirCells) {
  const std::unique_ptr<Book> made = SmallBook();
  const Book& book = *made;
  const EncodedBook encoded = EncodeBook(book);
  ExpectSameBook(book, *DecodeBook(encoded.header, encoded.sheets), "small");
  EXPECT_TRUE(encoded.sheets[1].empty());  // the chart sheet has no cells
  EXPECT_EQ(encoded.cellCounts[0], 3u);
  const auto partial = DecodeBook(encoded.header, {std::string(), std::string(), encoded.sheets[2]});
  ASSERT_EQ(partial->Sheets().size(), 3u);
  EXPECT_TRUE(partial->Sheets()[0].columns.empty());
  EXPECT_EQ(partial->Sheets()[0].name, u"一");
  EXPECT_NE(partial->Find(2, 6, 3), nullptr);
  EXPECT_EQ(partial->ActiveWorksheet(), 2);
}

// A passed-over workbook's worksheets, read from its header alone: the worksheets of the outline in tab order (no
// chart sheet), none for a damaged book, whose open must tell the damage, and a cut header refused.
TEST(CellStore, WorksheetNamesAreTheOutlinesWorksheets) {
  const EncodedBook whole = EncodeBook(*SmallBook(false));
  const std::optional<std::vector<Text>> names = WorksheetNamesOfHeader(whole.header);
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<Text>{u"一", u"三"}));
  const BookOutline outline = OutlineOfHeader(whole.header);
  EXPECT_TRUE(outline.damage.empty());
  EXPECT_EQ(outline.sheets.size(), 3u);
  EXPECT_FALSE(WorksheetNamesOfHeader(EncodeBook(*SmallBook(true)).header));
  EXPECT_TRUE(IsUndamagedHeader(whole.header));
  EXPECT_FALSE(IsUndamagedHeader(EncodeBook(*SmallBook(true)).header));
  for (size_t cut = 0; cut < whole.header.size(); ++cut) {
    EXPECT_THROW(WorksheetNamesOfHeader(std::string_view(whole.header).substr(0, cut)), StoreError) << cut;
    EXPECT_THROW(IsUndamagedHeader(std::string_view(whole.header).substr(0, cut)), StoreError) << cut;
  }
  // A sheet of an unknown kind is refused by both.
  std::string strange = whole.header;
  strange.back() = 0x7F;
  EXPECT_THROW(WorksheetNamesOfHeader(strange), StoreError);
  EXPECT_THROW(IsUndamagedHeader(strange), StoreError);
}

TEST(CellStore, WhatDoesNotDecodeIsRefused) {
  const EncodedBook encoded = EncodeBook(*SmallBook());
  // Every cut of the header and of a frame, and every byte of them flipped: a StoreError or a book, never a crash.
  for (size_t cut = 0; cut < encoded.header.size(); ++cut) {
    EXPECT_THROW(DecodeBook(encoded.header.substr(0, cut), {}), StoreError) << cut;
  }
  for (size_t cut = 0; cut < encoded.sheets[0].size(); ++cut) {
    EXPECT_THROW(DecodeBook(encoded.header, {encoded.sheets[0].substr(0, cut) + "x"}), StoreError) << cut;
  }
  for (size_t i = 0; i < encoded.header.size(); ++i) {
    std::string h = encoded.header;
    h[i] = static_cast<char>(h[i] ^ 0x5A);
    try {
      DecodeBook(h, encoded.sheets);
    } catch (const StoreError&) {
    }
  }
}

}  // namespace
}  // namespace tavrin::engine::index
