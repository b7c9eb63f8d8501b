// The formulas a book keeps for the window: only when asked, one copy of a text however many cells show it (a file
// can state one formula for a range of millions of cells in a few bytes), and shared formulas given to their cells
// once the book is read.
#include <gtest/gtest.h>

#include "engine/model/book.h"

namespace tavrin::engine {
namespace {

TEST(BookFormulas, CellsOfOneFormulaShareItsText) {
  Book book(Limits{}, true);
  book.AddSheet(u"S", SheetKind::Worksheet);
  const Text formula(1000, u'A');
  const uint64_t before = book.Footprint();
  for (int32_t r = 1; r <= 20000; ++r) book.SetFormula(0, r, 1, formula);
  const uint64_t grown = book.Footprint() - before;
  EXPECT_LT(grown, uint64_t{20000} * formula.size());  // far less than a copy for each cell
  EXPECT_EQ(Text(book.Formula(0, 20000, 1)), formula);
  book.SetFormula(0, 5, 1, u"B1");  // written again: the cell's own text
  EXPECT_EQ(Text(book.Formula(0, 5, 1)), u"B1");
  EXPECT_EQ(Text(book.Formula(0, 6, 1)), formula);
}

TEST(BookFormulas, SharedFormulasMoveToTheirCellsWhenTheBookIsFinished) {
  Book book(Limits{}, true);
  book.AddSheet(u"S", SheetKind::Worksheet);
  book.SetSharedFormula(0, 3, 2, 0, u"A3*$A$1");
  book.SetSharedFormula(0, 4, 3, 0, {});
  book.SetSharedFormula(0, 5, 2, 7, {});  // a group without a first cell: nothing to show
  book.Finish();
  EXPECT_EQ(Text(book.Formula(0, 3, 2)), u"A3*$A$1");
  EXPECT_EQ(Text(book.Formula(0, 4, 3)), u"B4*$A$1");
  EXPECT_TRUE(book.Formula(0, 5, 2).empty());
  // A book that keeps no formulas keeps none of these either.
  Book plain;
  plain.AddSheet(u"S", SheetKind::Worksheet);
  plain.SetSharedFormula(0, 3, 2, 0, u"A3");
  plain.SetArrayFormula(0, 1, 1, 2, 2, u"A1:B2");
  plain.Finish();
  EXPECT_TRUE(plain.Formula(0, 3, 2).empty());
  EXPECT_TRUE(plain.Formula(0, 1, 1).empty());
}

}  // namespace
}  // namespace tavrin::engine
