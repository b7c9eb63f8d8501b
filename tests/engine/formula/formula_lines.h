#pragma once
// The formulas a workbook is shown with as lines of text, one a cell ("sheet\tA1\t=formula", sorted by sheet, then
// column, then row), for the formula dump and the differential test against LibreOffice's conversions.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/book.h"

namespace tavrin::engine::testing {

// normalized: both sides of the differential test spelled alike where LibreOffice writes the same formula its
// own way (see NormalizedFormula); a cell whose formula is then no formula at all is left out.
std::vector<std::string> FormulaLines(const Book& book, bool normalized);

// The formula line's text (with its "=") as the differential test compares it:
// - the blanks typed between the parts of a formula (kept by .xls and .xlsb, dropped by LibreOffice) removed;
// - TRUE() and FALSE() written TRUE and FALSE (LibreOffice writes the logical constants as the functions);
// - "~" written "," (LibreOffice writes the union operator of its own syntax into .xlsx);
// - a formula that is only a logical or error constant (=TRUE(), =#N/A) gives nothing: LibreOffice writes every
//   logical and error value as such a formula.
// Text in double quotes is left alone.
std::string NormalizedFormula(const std::string& line);

// FNV-1a over the lines in byte order, each with its line break: the digest the reference stores of a file's dump.
uint64_t DigestOf(std::vector<std::string> lines);

}  // namespace tavrin::engine::testing
