/*
 * Turns a book's formulas into sorted text lines and hashes such lines. FormulaLines gathers cells
 * as tuples, passing each formula through NormalizedFormula on request and dropping the cell when
 * that returns empty, and spells sheet names and column letters only after sorting. DigestOf sorts
 * its own copy by bytes, so the order its caller passes does not matter.
 */
#include "formula_lines.h"

#include <algorithm>
#include <cctype>
#include <tuple>

#include "base/column_letters.h"

namespace tavrin::engine::testing {

namespace {

bool IsConstantOnly(const std::string& f) {
  static const char* const kConstants[] = {"=TRUE",  "=FALSE",  "=#NULL!", "=#DIV/0!", "=#VALUE!",
                                           "=#REF!", "=#NAME?", "=#NUM!",  "=#N/A",    "=#GETTING_DATA"};
  for (const char* c : kConstants)
    if (f == c) return true;
  return false;
}

}  // namespace

std::string NormalizedFormula(const std::string& f) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    // A doubled quote inside a string toggles twice, so the text after it still counts as quoted.
    if (c == '"') quoted = !quoted;
    if (!quoted) {
      if (c == ' ' || c == '\n' || c == '\r') continue;
      if (c == '~') {
        out += ',';
        continue;
      }
      if (f.compare(i, 6, "TRUE()") == 0 || f.compare(i, 7, "FALSE()") == 0) {
        const size_t word = f[i] == 'T' ? 4 : 5;
        // Only the whole word is rewritten: in MYTRUE() the preceding letter keeps the
        // parentheses.
        const bool alone =
            i == 0 || !(std::isalnum(static_cast<unsigned char>(f[i - 1])) || f[i - 1] == '_' || f[i - 1] == '.');
        if (alone) {
          out.append(f, i, word);
          // With the loop's own ++i this passes the word and both parentheses: 4 + 1 + 1 = 6
          // characters for TRUE().
          i += word + 1;
          continue;
        }
      }
    }
    out += c;
  }
  return IsConstantOnly(out) ? std::string() : out;
}

std::vector<std::string> FormulaLines(const Book& book, bool normalized) {
  std::vector<std::tuple<int32_t, int32_t, int32_t, std::string>> cells;
  book.VisitFormulas([&](int32_t sheet, int32_t row, int32_t column, TextView formula) {
    std::string text = ToUtf8(formula);
    if (text.rfind("{=", 0) != 0) text.insert(0, "=");
    if (normalized) {
      text = NormalizedFormula(text);
      if (text.empty()) return;
    }
    // One line a cell: the line breaks a formula may hold are written as \n.
    std::string line;
    for (char c : text) line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    cells.emplace_back(sheet, column, row, std::move(line));
  });
  // Columns compare as numbers here, so B (2) comes before AA (27), which sorting the finished
  // lines would reverse.
  std::sort(cells.begin(), cells.end());
  std::vector<std::string> lines;
  lines.reserve(cells.size());
  for (const auto& [sheet, column, row, text] : cells)
    lines.push_back(ToUtf8(book.Sheets()[sheet].name) + "\t" + ColumnLetters<char>(column) + std::to_string(row) +
                    "\t" + text);
  return lines;
}

uint64_t DigestOf(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  uint64_t h = 1469598103934665603ull;
  for (const std::string& line : lines) {
    for (const char c : line + "\n") {
      // Without the cast, a UTF-8 byte above 0x7F would sign-extend where char is signed and
      // change the upper bits of the hash.
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace tavrin::engine::testing
