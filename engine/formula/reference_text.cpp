/*
 * Spells the parts of an A1 formula, with each Append function adding to the end of the caller's
 * string. Rows and columns arrive 0-based and gain one only as they are written. An area is two
 * cells joined by ":" unless it fills the height or width of the grid. A sheet prefix is quoted
 * after both ends of a sheet range are tested, and an error code without a text leaves the string
 * untouched.
 */
#include "reference_text.h"

#include <unicode/uchar.h>

#include "base/column_letters.h"
#include "base/value_text.h"

namespace tavrin::engine::formula {

namespace {

void AppendRow(int32_t row, bool relative, Text& out) {
  if (!relative) out += u'$';
  AppendUtf8(out, std::to_string(row + 1));
}

void AppendColumn(int32_t column, bool relative, Text& out) {
  if (!relative) out += u'$';
  out += ColumnLetters(column + 1);
}

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A1 with at most three letters and digits after, or R1C1's R, C, R2, C3, R2C3 forms.
bool ReadsAsReference(TextView name) {
  size_t i = 0;
  while (i < name.size() && IsAsciiLetter(name[i])) ++i;
  // ABC1 passes with three letters and ABCD1 does not; the digits have no upper bound, so a row
  // beyond the grid still counts.
  if (i > 0 && i <= 3 && i < name.size()) {
    size_t j = i;
    while (j < name.size() && IsDigit(name[j])) ++j;
    if (j == name.size()) return true;
  }
  const Text upper = ToUpper(name);
  size_t k = 0;
  // Takes the letter and the digits after it, moving k only on a match, so R must be tried before
  // C: R2C3 is used up to its end, while CR stops at k = 1 and fails.
  auto part = [&](char16_t letter) {
    if (k < upper.size() && upper[k] == letter) {
      ++k;
      while (k < upper.size() && IsDigit(upper[k])) ++k;
      return true;
    }
    return false;
  };
  const bool r = part(u'R');
  const bool c = part(u'C');
  return (r || c) && k == upper.size();
}

}  // namespace

void AppendCell(const CellRef& cell, Text& out) {
  AppendColumn(cell.column, cell.columnRelative, out);
  AppendRow(cell.row, cell.rowRelative, out);
}

void AppendArea(const CellRef& first, const CellRef& last, const Grid& grid, Text& out) {
  // The column form drops the rows and their "$", so both row flags must agree. Rows 0 to 65535
  // read A:B in a grid of 65536 rows but A1:B65536 in one of 1048576.
  if (first.row == 0 && last.row == grid.rows - 1 && first.rowRelative == last.rowRelative) {
    AppendColumn(first.column, first.columnRelative, out);
    out += u':';
    AppendColumn(last.column, last.columnRelative, out);
    return;
  }
  if (first.column == 0 && last.column == grid.columns - 1 && first.columnRelative == last.columnRelative) {
    AppendRow(first.row, first.rowRelative, out);
    out += u':';
    AppendRow(last.row, last.rowRelative, out);
    return;
  }
  AppendCell(first, out);
  out += u':';
  AppendCell(last, out);
}

bool SheetNeedsQuotes(TextView name) {
  if (name.empty() || IsDigit(name[0])) return true;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    if (c == u'_' || c == u'.' || IsDigit(c) || IsAsciiLetter(c)) continue;
    if (c < 0x80) return true;
    UChar32 cp = c;
    // A surrogate pair is joined so that the test sees one character; an unpaired half is no
    // letter and forces quotes.
    if (U16_IS_LEAD(c) && i + 1 < name.size() && U16_IS_TRAIL(name[i + 1])) {
      cp = U16_GET_SUPPLEMENTARY(c, name[i + 1]);
      ++i;
    }
    if (!u_isalnum(cp)) return true;
  }
  const Text upper = ToUpper(name);
  return ReadsAsReference(name) || upper == u"TRUE" || upper == u"FALSE";
}

void AppendSheets(TextView first, TextView last, Text& out, TextView book) {
  const bool quote = SheetNeedsQuotes(first) || (!last.empty() && last != first && SheetNeedsQuotes(last));
  auto put = [&](TextView name) {
    for (char16_t c : name) {
      if (c == u'\'' && quote) out += u'\'';
      out += c;
    }
  };
  if (quote) out += u'\'';
  out += book;
  put(first);
  if (!last.empty() && last != first) {
    out += u':';
    put(last);
  }
  if (quote) out += u'\'';
  out += u'!';
}

void AppendQuoted(TextView text, Text& out) {
  out += u'"';
  for (char16_t c : text) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
}

void AppendNumber(double value, Text& out) { AppendUtf8(out, NumberText(value)); }

bool AppendError(uint8_t code, Text& out) {
  const char16_t* text = nullptr;
  switch (code) {
    case 0x00: text = u"#NULL!"; break;
    case 0x07: text = u"#DIV/0!"; break;
    case 0x0F: text = u"#VALUE!"; break;
    case 0x17: text = u"#REF!"; break;
    case 0x1D: text = u"#NAME?"; break;
    case 0x24: text = u"#NUM!"; break;
    case 0x2A: text = u"#N/A"; break;
    case 0x2B: text = u"#GETTING_DATA"; break;
    default: return false;
  }
  out += text;
  return true;
}

TextView ShownFunctionName(TextView name) {
  // The double prefix comes first: with "_xlfn." ahead of it, _xlfn._xlws.SORT would keep
  // "_xlws.". The result is a view into name and lives no longer than that text.
  for (TextView prefix : {TextView(u"_xlfn._xlws."), TextView(u"_xlfn."), TextView(u"_xlws.")}) {
    if (name.size() > prefix.size() && ToUpper(name.substr(0, prefix.size())) == ToUpper(prefix))
      return name.substr(prefix.size());
  }
  return name;
}

}  // namespace tavrin::engine::formula
