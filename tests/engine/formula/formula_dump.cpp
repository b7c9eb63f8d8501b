// Prints the formulas a workbook is shown with, one cell a line: sheet, cell and the formula line's text, sorted by
// sheet, then column, then row. --normalized spells them as the differential test compares them; --digest prints
// only the count of lines and their digest, as the reference of that test stores them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/open/open_book.h"
#include "formula_lines.h"

using namespace tavrin;
using namespace tavrin::engine;

int main(int argc, char** argv) {
  bool normalized = false, digest = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--normalized") == 0)
      normalized = true;
    else if (std::strcmp(argv[i], "--digest") == 0)
      digest = true;
    else
      path = argv[i];
  }
  if (!path) {
    std::fprintf(stderr, "usage: formula_dump [--normalized] [--digest] WORKBOOK\n");
    return 2;
  }
  const OpenResult opened = OpenBook(path, Limits{}, OpenOptions{.formulas = true});
  if (!opened.book) {
    std::fprintf(stderr, "%s: cannot be read\n", path);
    return 1;
  }
  const std::vector<std::string> lines = testing::FormulaLines(*opened.book, normalized);
  if (digest) {
    std::printf("%zu\t%016" PRIx64 "\n", lines.size(), testing::DigestOf(lines));
    return 0;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
