#pragma once
// The workbook as text, one line per non-empty cell of every worksheet: what `tavrin-find --cells` prints and what
// the reader tests compare with their expected dumps.
#include <string>

#include "book.h"

namespace tavrin::engine {

// "A1"-style reference without "$".
std::string CellRef(int32_t row, int32_t column);

// Backslash, tab, LF and CR written as \\, \t, \n and \r, so that one cell stays one field of one line.
std::string EscapeField(TextView text);

// What the third field of a dump line holds.
enum class DumpField { Value, Shown, FormatCode };

// SHEET<TAB>REF<TAB>TEXT lines, worksheets in tab order, cells row by row and left to right. TEXT is the text of
// the cell's Value, the text the cell shows through its number format, or the code of that format ("General" for
// a cell that no format applies to).
std::string DumpCells(const Book& book, DumpField field);
inline std::string DumpCells(const Book& book, bool shown = false) {
  return DumpCells(book, shown ? DumpField::Shown : DumpField::Value);
}

}  // namespace tavrin::engine
