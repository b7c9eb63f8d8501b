#include "sheet_find.h"

#include <algorithm>
#include <string>

#include "base/value_text.h"

namespace tavrin::engine {

namespace {

// The first matching cell of one column with top <= row <= bottom.
std::optional<int32_t> ScanColumn(const Book& book, const Column& col, int32_t top, int32_t bottom,
                                  const FindMatcher& matcher) {
  if (top > bottom) return std::nullopt;
  auto it = std::lower_bound(col.begin(), col.end(), top, [](const Cell& c, int32_t r) { return c.row < r; });
  for (; it != col.end() && it->row <= bottom; ++it) {
    if (CellMatches(book, *it, matcher)) return it->row;
  }
  return std::nullopt;
}

}  // namespace

// The find looks in values: it matches what the cell shows through its number format. Rendering is skipped where
// the keyword cannot match: a number's value text, or a format's shown text, lacks one of its characters.
bool CellMatches(const Book& book, const Cell& cell, const FindMatcher& matcher) {
  if (cell.kind == CellKind::String) {
    if (cell.small == 0 || !book.FormatOf(cell).ChangesText()) return matcher.Matches(book.String(cell.stringId));
    return matcher.Matches(book.ShownText(cell));
  }
  if (cell.small != 0 && (cell.kind == CellKind::Number || cell.kind == CellKind::Date)) {
    // A format that cannot show the value shows the value text instead, hence either test lets it through.
    if (!matcher.MayMatchNonText() &&
        !matcher.MayMatchFormat(book.Serial(), cell.small, book.FormatOf(cell).Repertoire())) {
      return false;
    }
    return matcher.Matches(book.ShownText(cell));
  }
  if (!matcher.MayMatchNonText()) return false;
  switch (cell.kind) {
    case CellKind::Number: {
      // General, as Book::ShownText gives it, rendered on the stack: the way of most number cells.
      char16_t general[kGeneralTextMax];
      return matcher.Matches(TextView(general, GeneralText(cell.number, general)));
    }
    case CellKind::Boolean: return matcher.Matches(BooleanShown(cell.small != 0));
    case CellKind::Error:
      if (const TextView text = ErrorShown(cell.small); !text.empty()) return matcher.Matches(text);
      break;
    default: break;
  }
  return matcher.Matches(book.TextOf(cell));
}

std::optional<CellPos> FindInSheet(const Book& book, int32_t sheet, const CellRect& rect, CellPos after,
                                   const FindMatcher& matcher) {
  if (sheet < 0 || static_cast<size_t>(sheet) >= book.Sheets().size()) return std::nullopt;
  const std::vector<Column>& columns = book.Sheets()[sheet].columns;
  const int32_t right = std::min<int32_t>(rect.right, static_cast<int32_t>(columns.size()));
  if (after.column < rect.left || after.column > rect.right || after.row < rect.top || after.row > rect.bottom) {
    after = CellPos{rect.top, rect.left};
  }
  auto scan = [&](int32_t column, int32_t top, int32_t bottom) -> std::optional<CellPos> {
    if (column < 1 || column > right) return std::nullopt;
    if (auto row = ScanColumn(book, columns[column - 1], top, bottom, matcher)) return CellPos{*row, column};
    return std::nullopt;
  };
  // Below the start cell in its own column, then the columns to its right, then from the left edge round to the
  // start column again, whose cells down to the start cell come last.
  if (auto hit = scan(after.column, after.row + 1, rect.bottom)) return hit;
  for (int32_t c = after.column + 1; c <= right; ++c) {
    if (auto hit = scan(c, rect.top, rect.bottom)) return hit;
  }
  for (int32_t c = rect.left; c < after.column; ++c) {
    if (auto hit = scan(c, rect.top, rect.bottom)) return hit;
  }
  return scan(after.column, rect.top, after.row);
}

}  // namespace tavrin::engine
