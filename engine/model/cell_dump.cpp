/*
 * Builds a text dump of a workbook in one string. The cells are stored by column, so each
 * worksheet's positions are first collected as (row, column) pairs and sorted, then every cell is
 * looked up again in its column and its chosen field escaped and appended. Sheets of other kinds
 * add nothing.
 */
#include "cell_dump.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/column_letters.h"

namespace tavrin::engine {

std::string CellRef(int32_t row, int32_t column) { return ColumnLetters<char>(column) + std::to_string(row); }

std::string EscapeField(TextView text) {
  std::string utf8 = ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  // Going byte by byte is enough: UTF-8 writes non-ASCII characters in bytes from 0x80 up, which
  // match no case here.
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

Text FieldOf(const Book& book, const Cell& cell, DumpField field) {
  switch (field) {
    case DumpField::Value: return book.TextOf(cell);
    case DumpField::Shown: return book.ShownText(cell);
    case DumpField::FormatCode: {
      const bool formatted =
          cell.kind == CellKind::String || cell.kind == CellKind::Number || cell.kind == CellKind::Date;
      const TextView code = formatted ? book.FormatCode(cell.small) : TextView();
      return code.empty() ? Text(u"General") : Text(code);
    }
  }
  return Text();
}

}  // namespace

std::string DumpCells(const Book& book, DumpField field) {
  std::string out;
  for (const Sheet& sheet : book.Sheets()) {
    if (sheet.kind != SheetKind::Worksheet) continue;
    const std::string name = EscapeField(sheet.name);
    std::vector<std::pair<int32_t, int32_t>> order;  // (row, column)
    for (size_t c = 0; c < sheet.columns.size(); ++c) {
      // The index counts from 0, the column from 1: row 3 at index 1 becomes (3, 2).
      for (const Cell& cell : sheet.columns[c]) order.emplace_back(cell.row, static_cast<int32_t>(c + 1));
    }
    std::sort(order.begin(), order.end());
    for (auto [row, column] : order) {
      const Column& col = sheet.columns[column - 1];
      // The binary search needs each column ascending by row. The pair came from this very column,
      // so the row is found.
      auto it = std::lower_bound(col.begin(), col.end(), row, [](const Cell& x, int32_t r) { return x.row < r; });
      out += name;
      out += '\t';
      out += CellRef(row, column);
      out += '\t';
      out += EscapeField(FieldOf(book, *it, field));
      out += '\n';
    }
  }
  return out;
}

}  // namespace tavrin::engine
