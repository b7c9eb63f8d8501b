// Prints the formulas a workbook is shown with, one cell a line: sheet, cell and the formula line's text, sorted by
// sheet, then column, then row. The differential test and its script compare a file's dump with the dump of the
// .xlsx that LibreOffice converts it to.
#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "base/column_letters.h"
#include "engine/model/book.h"
#include "engine/open/open_book.h"

using namespace tavrin;
using namespace tavrin::engine;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: formula_dump WORKBOOK\n");
    return 2;
  }
  const OpenResult opened = OpenBook(argv[1], Limits{}, OpenOptions{.formulas = true});
  if (!opened.book) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const Book& book = *opened.book;
  std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> rows;
  book.VisitFormulas([&](int32_t sheet, int32_t row, int32_t column, TextView formula) {
    std::string text = ToUtf8(formula);
    if (text.rfind("{=", 0) != 0) text.insert(0, "=");
    // One line a cell: the line breaks a formula may hold are written as \n.
    std::string line;
    for (char c : text) line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    rows.emplace_back(sheet, column, row, line);
  });
  std::sort(rows.begin(), rows.end());
  for (const auto& [sheet, column, row, text] : rows) {
    std::printf("%s\t%s%d\t%s\n", ToUtf8(book.Sheets()[sheet].name).c_str(), ColumnLetters<char>(column).c_str(), row,
                text.c_str());
  }
  return 0;
}
