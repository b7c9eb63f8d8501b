// The formulas of hand-made BIFF8 streams, for what no writer produces on demand: a shared formula named from more
// cells than a book may afford to decompile, and the records of a formula cut short.
#include <gtest/gtest.h>

#include "biff_builder.h"
#include "engine/model/book.h"
#include "engine/xls/workbook_stream.h"

namespace tavrin::engine::testing {
namespace {

// FORMULA: the cell, a cached number, no flags, the tokens.
Bytes FormulaRecord(uint16_t row, uint16_t col, const Bytes& tokens) {
  return Cat({CellHead(row, col), U32(0), U32(0), U16(0), U32(0), U16(static_cast<uint16_t>(tokens.size())), tokens});
}
// ptgExp naming the shared formula whose first cell is (row, col).
Bytes Exp(uint16_t row, uint16_t col) { return Cat({Bytes{0x01}, U16(row), U16(col)}); }
// SHRFMLA over rows first..last of column A.
Bytes SharedRecord(uint16_t first, uint16_t last, const Bytes& tokens) {
  return Cat({U16(first), U16(last), Bytes{0, 0, 0, 1}, U16(static_cast<uint16_t>(tokens.size())), tokens});
}

size_t FormulaCount(const Book& book) {
  size_t n = 0;
  book.VisitFormulas([&](int32_t, int32_t, int32_t, TextView) { ++n; });
  return n;
}

TEST(BiffFormulas, SharedFormulasMoveToEachCell) {
  // B of the same row (ptgRefN: row offset 0, column offset +1, both relative) times 2.
  const Bytes tokens = {0x4C, 0x00, 0x00, 0x01, 0xC0, 0x1E, 0x02, 0x00, 0x05};
  const Bytes stream = OneSheetBook(
      [](BiffStream&) {},
      [&](BiffStream& s) {
        s.Record(0x0006, FormulaRecord(0, 0, Exp(0, 0)));
        s.Record(0x04BC, SharedRecord(0, 2, tokens));
        s.Record(0x0006, FormulaRecord(1, 0, Exp(0, 0)));
        s.Record(0x0006, FormulaRecord(2, 0, Exp(0, 0)));
        // Cut short: its count of tokens runs past the record.
        s.Record(0x0006, Cat({CellHead(3, 0), U32(0), U32(0), U16(0), U32(0), U16(40), Bytes{0x1E, 0x01}}));
      });
  Book book(Limits{}, true);
  biff::ReadWorkbookStream(stream, true, book);
  book.Finish();
  EXPECT_EQ(Text(book.Formula(0, 1, 1)), u"B1*2");
  EXPECT_EQ(Text(book.Formula(0, 3, 1)), u"B3*2");
  EXPECT_TRUE(book.Formula(0, 4, 1).empty());
  // The search's read: the same cells, no formula.
  Book plain;
  biff::ReadWorkbookStream(stream, true, plain);
  EXPECT_EQ(FormulaCount(plain), 0u);
}

// One long shared formula named from every cell of a sheet: the book decompiles it for as many cells as its bound of
// tokens allows, and every cell still has its value.
TEST(BiffFormulas, ASharedFormulaNamedFromEveryRowIsBounded) {
  Bytes tokens = {0x1E, 0x01, 0x00};
  while (tokens.size() < 8000) tokens.insert(tokens.end(), {0x1E, 0x01, 0x00, 0x03});
  constexpr uint16_t kRows = 65535;
  const Bytes stream = OneSheetBook([](BiffStream&) {},
                                    [&](BiffStream& s) {
                                      s.Record(0x0006, FormulaRecord(0, 0, Exp(0, 0)));
                                      s.Record(0x04BC, SharedRecord(0, kRows - 1, tokens));
                                      for (uint16_t r = 1; r < kRows; ++r)
                                        s.Record(0x0006, FormulaRecord(r, 0, Exp(0, 0)));
                                    });
  Book book(Limits{}, true);
  biff::ReadWorkbookStream(stream, true, book);
  book.Finish();
  const size_t formulas = FormulaCount(book);
  EXPECT_GT(formulas, 0u);
  EXPECT_LT(formulas, size_t{kRows});
  EXPECT_NE(book.Find(0, kRows, 1), nullptr);
}

}  // namespace
}  // namespace tavrin::engine::testing
