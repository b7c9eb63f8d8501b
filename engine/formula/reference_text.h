#pragma once
// The pieces of the application's A1 formula text that every source of formulas spells the same way: cell and
// area references, sheet names (quoted where the name needs it), constants.
#include <cstdint>

#include "base/text.h"

namespace tavrin::engine::formula {

// One end of a reference, 0-based; relative parts show without "$".
struct CellRef {
  int32_t row = 0;
  int32_t column = 0;
  bool rowRelative = true;
  bool columnRelative = true;
};

// The grid a reference lies in: 65536 x 256 for BIFF, 1048576 x 16384 for the newer formats.
struct Grid {
  int32_t rows = 1048576;
  int32_t columns = 16384;
};

void AppendCell(const CellRef& cell, Text& out);
// An area as the application writes it: A1:B2, and A:B or 1:2 for whole columns or rows of the grid.
void AppendArea(const CellRef& first, const CellRef& last, const Grid& grid, Text& out);

// Whether a sheet name must be quoted in a reference: anything beyond letters, digits, "_" and ".", a digit
// first, or a name that reads as a reference itself (A1, R1C1) or a boolean.
bool SheetNeedsQuotes(TextView name);
// "Name!", or "'It''s'!" with the quote doubled; for a range of sheets "First:Last!", quoted as one. book: the
// number of a linked workbook ("[1]"), which goes inside the quotes when the names need them.
void AppendSheets(TextView first, TextView last, Text& out, TextView book = {});

// A string constant in double quotes, its quotes doubled.
void AppendQuoted(TextView text, Text& out);
// A number as the application writes it in a formula.
void AppendNumber(double value, Text& out);
// An error constant's text (#DIV/0!...); false for a code no error has.
bool AppendError(uint8_t code, Text& out);

// A function name as the application shows it: without the prefixes (_xlfn., _xlws.) that files put before
// the names of newer functions.
TextView ShownFunctionName(TextView name);

}  // namespace tavrin::engine::formula
