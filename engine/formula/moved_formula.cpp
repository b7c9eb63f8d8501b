#include "moved_formula.h"

#include "base/column_letters.h"

namespace tavrin::engine::formula {

namespace {

constexpr size_t kMaxChars = 8192;

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsWordChar(char16_t c) { return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c == u'\\' || c >= 0x80; }

// One end of a reference as the text spells it: [$]column[$]row, or a column or a row alone.
struct Spelled {
  bool hasColumn = false, hasRow = false;
  bool columnAbsolute = false, rowAbsolute = false;
  int64_t column = 0, row = 0;  // 1-based
};

bool ParseSpelled(TextView word, Spelled& out) {
  size_t i = 0;
  if (i < word.size() && word[i] == u'$') out.columnAbsolute = true, ++i;
  const size_t letters = i;
  while (i < word.size() && IsLetter(word[i])) ++i;
  if (i > letters) {
    if (i - letters > 3) return false;
    out.hasColumn = true;
    out.column = ColumnOfLetters(word.substr(letters, i - letters));
  } else if (out.columnAbsolute) {
    // "$5": the "$" was the row's
    out.columnAbsolute = false;
    out.rowAbsolute = true;
  }
  if (i < word.size() && word[i] == u'$') {
    if (out.rowAbsolute) return false;
    out.rowAbsolute = true, ++i;
  }
  const size_t digits = i;
  while (i < word.size() && IsDigit(word[i])) ++i;
  if (i > digits) {
    if (i - digits > 7) return false;
    out.hasRow = true;
    for (size_t k = digits; k < i; ++k) out.row = out.row * 10 + (word[k] - u'0');
  } else if (out.rowAbsolute && out.hasColumn) {
    return false;  // "A$"
  }
  // Past XFD or row 1048576 the word is a name (ZZZ1), no reference.
  if ((out.hasColumn && out.column > 16384) || (out.hasRow && out.row > 1048576)) return false;
  return i == word.size() && (out.hasColumn || out.hasRow) && (!out.hasRow || out.row >= 1);
}

// Appends the end moved, or false when it leaves the grid.
bool AppendMoved(Spelled s, int32_t rows, int32_t columns, const Grid& grid, Text& out) {
  if (s.hasColumn && !s.columnAbsolute) s.column += columns;
  if (s.hasRow && !s.rowAbsolute) s.row += rows;
  if (s.hasColumn && (s.column < 1 || s.column > grid.columns)) return false;
  if (s.hasRow && (s.row < 1 || s.row > grid.rows)) return false;
  if (s.hasColumn) {
    if (s.columnAbsolute) out += u'$';
    out += ColumnLetters(static_cast<int32_t>(s.column));
  }
  if (s.hasRow) {
    if (s.rowAbsolute) out += u'$';
    AppendUtf8(out, std::to_string(s.row));
  }
  return true;
}

}  // namespace

std::optional<Text> MovedFormula(TextView f, int32_t rows, int32_t columns, const Grid& grid) {
  if (f.size() > kMaxChars) return std::nullopt;
  Text out;
  out.reserve(f.size() + 8);
  for (size_t i = 0; i < f.size();) {
    const char16_t c = f[i];
    if (c == u'"' || c == u'\'') {
      // A string, or a quoted sheet name: copied whole, its doubled quotes within.
      const size_t start = i++;
      while (i < f.size()) {
        if (f[i] == c) {
          if (i + 1 < f.size() && f[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      out += f.substr(start, i - start);
      continue;
    }
    if (c == u'[') {
      // A linked book's number or a table's columns: nothing in it moves.
      const size_t start = i;
      int depth = 0;
      while (i < f.size()) {
        if (f[i] == u'[') ++depth;
        if (f[i] == u']' && --depth == 0) {
          ++i;
          break;
        }
        ++i;
      }
      out += f.substr(start, i - start);
      continue;
    }
    if (c == u'#') {
      // An error constant such as #REF!, or a table's #This Row inside brackets (copied above).
      const size_t start = i++;
      while (i < f.size() && (IsWordChar(f[i]) || f[i] == u'/')) ++i;
      if (i < f.size() && (f[i] == u'!' || f[i] == u'?')) ++i;
      out += f.substr(start, i - start);
      continue;
    }
    if (!(IsWordChar(c) || c == u'$')) {
      out += c;
      ++i;
      continue;
    }
    // A word: a reference, a function's or a sheet's or a defined name, a number.
    const size_t start = i;
    while (i < f.size() && (IsWordChar(f[i]) || f[i] == u'$')) ++i;
    const TextView word = f.substr(start, i - start);
    const bool numberBefore = start > 0 && (IsDigit(f[start - 1]) || f[start - 1] == u'.');
    if (i < f.size() && f[i] == u'(') {
      out += ShownFunctionName(word);
      continue;
    }
    if (i < f.size() && f[i] == u'!') {  // a sheet's name
      out += word;
      continue;
    }
    // A number such as 1E+5 is no reference; nor is a word right after a sheet-less "." or a digit.
    Spelled first;
    if (numberBefore || !ParseSpelled(word, first) || (rows == 0 && columns == 0)) {
      out += word;
      continue;
    }
    // A column or a row alone is a reference only as one end of a range: A:C, 2:5.
    Spelled second;
    size_t end = i;
    bool range = false;
    if (i + 1 < f.size() && f[i] == u':') {
      size_t j = i + 1;
      while (j < f.size() && (IsWordChar(f[j]) || f[j] == u'$')) ++j;
      if (ParseSpelled(f.substr(i + 1, j - i - 1), second) && second.hasColumn == first.hasColumn &&
          second.hasRow == first.hasRow) {
        range = true;
        end = j;
      }
    }
    if (!range && !(first.hasColumn && first.hasRow)) {
      out += word;
      continue;
    }
    Text moved;
    const bool ok = AppendMoved(first, rows, columns, grid, moved) &&
                    (!range || (moved += u':', AppendMoved(second, rows, columns, grid, moved)));
    out += ok ? moved : Text(u"#REF!");
    i = end;
  }
  if (out.size() > kMaxChars) return std::nullopt;
  return out;
}

}  // namespace tavrin::engine::formula
