#include "book.h"

#include "engine/formula/moved_formula.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "base/attributes.h"
#include "base/value_text.h"

namespace tavrin::engine {

namespace {
std::atomic<uint64_t> nextSerial{1};
// The book's growth is told every this many cells and characters: often enough that a book grown past what its
// package stated is seen within a few megabytes, seldom enough to cost nothing.
constexpr uint64_t kCellsPerTelling = uint64_t{1} << 18, kCharsPerTelling = uint64_t{1} << 21;
// ...and every this many bytes of room given to columns, which a book of many small sheets, each column of a few
// cells given room for several times more, spends long before it has placed many cells.
constexpr uint64_t kColumnBytesPerTelling = uint64_t{8} << 20;
// What the allocator takes beside each block it gives (glibc: a size word, and the block rounded up to 16 bytes).
constexpr uint64_t kPerBlock = 16;
// What the reader holds for each sheet while the book is read (its name, relationship and part as the package lists
// them, and their indexes), freed when the read ends: counted by hand from the heap of a book of 65,535 sheets.
constexpr uint64_t kReadingPerSheet = 384;

template <typename Vector>
uint64_t BlockOf(const Vector& v) {
  return v.capacity() > 0 ? v.capacity() * sizeof(typename Vector::value_type) + kPerBlock : 0;
}

// A cell's place as one key: sheets below 2^16, rows below 2^21, columns below 2^15.
uint64_t FormulaKey(int32_t sheet, int32_t row, int32_t column) {
  return (static_cast<uint64_t>(sheet) << 36) | (static_cast<uint64_t>(row) << 15) | static_cast<uint64_t>(column);
}
}  // namespace

Book::Book(const Limits& limits, bool keepFormulas)
    : limits_(limits),
      serial_(nextSerial++),
      checkCellsAt_(limits.growth ? std::min(limits.maxCells, kCellsPerTelling) : limits.maxCells),
      checkCharsAt_(limits.growth ? kCharsPerTelling : UINT64_MAX),
      keepFormulas_(keepFormulas) {
  formats_.push_back(NumberFormat::Parse(u"General"));
  formatCodes_.emplace_back(u"General");
}

uint16_t Book::AddFormat(TextView code) {
  // A workbook names a few hundred formats at most; past the id range the rest show as General.
  if (code.empty()) return 0;
  const Text key(code);
  if (const auto it = formatIds_.find(key); it != formatIds_.end()) return it->second;
  if (formats_.size() >= UINT16_MAX) return 0;
  NumberFormat parsed = NumberFormat::Parse(code);
  const auto id = static_cast<uint16_t>(parsed.ShowsGeneral() && !parsed.ChangesText() ? 0 : formats_.size());
  if (id != 0) {
    formats_.push_back(std::move(parsed));
    formatCodes_.push_back(key);
  }
  formatIds_.emplace(key, id);
  return id;
}

int32_t Book::AddSheet(const Text& name, SheetKind kind) {
  if (sheets_.size() >= limits_.maxSheets)
    throw ReadError(CountPassed("too many sheets", limits_.maxSheets), ReadFailure::TooLarge);
  sheets_.push_back(Sheet{name, kind, {}});
  unsorted_.emplace_back();
  reserve_.emplace_back();
  return static_cast<int32_t>(sheets_.size() - 1);
}

void Book::ReserveCells(int32_t sheet, int32_t rows, int32_t columns) {
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size() || rows <= 0 || columns <= 0) return;
  // Never more room than the sheet's rows and columns can take, whatever the reader was told.
  reserve_[sheet] = Reserve{std::min(rows, rowCount_), std::min(columns, columnCount_)};
}

uint32_t Book::AddString(TextView text) {
  if (strings_.chars() + text.size() > limits_.maxStringChars)
    throw ReadError(CountPassed("too much text: characters", limits_.maxStringChars), ReadFailure::TooLarge);
  if (strings_.size() >= limits_.maxCells)
    throw ReadError(CountPassed("too many strings", limits_.maxCells), ReadFailure::TooLarge);
  const uint32_t id = strings_.Add(text);
  if (strings_.chars() > checkCharsAt_) {
    checkCharsAt_ = strings_.chars() + kCharsPerTelling;
    TellGrowth();
  }
  return id;
}

void Book::TellGrowth() {
  columnBytes_ = 0;
  if (limits_.growth) limits_.growth->Grown(Footprint() + sheets_.size() * kReadingPerSheet);
}

Cell* Book::Place(int32_t sheet, int32_t row, int32_t column) {
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size()) return nullptr;
  if (row < 1 || row > rowCount_ || column < 1 || column > columnCount_) return nullptr;
  if (++cellCount_ > checkCellsAt_) CellsPassedCheck();
  // Most cells go below the last one of their column, into room the column has: that takes no call, so the cell of
  // every record costs a few loads and stores. Everything else goes the longer way.
  std::vector<Column>& columns = sheets_[sheet].columns;
  const size_t c = static_cast<size_t>(column - 1);
  if (c < columns.size()) {
    Column& col = columns[c];
    if (!col.empty() && col.back().row < row && col.size() < col.capacity()) {
      Cell& cell = col.emplace_back();
      cell.row = row;
      return &cell;
    }
  }
  return PlaceAnew(sheet, row, c);
}

TAVRIN_NOINLINE void Book::CellsPassedCheck() {
  if (cellCount_ > limits_.maxCells)
    throw ReadError(CountPassed("too many cells", limits_.maxCells), ReadFailure::TooLarge);
  checkCellsAt_ = std::min(limits_.maxCells, cellCount_ + kCellsPerTelling);
  TellGrowth();
}

// Place's longer ways are kept out of it, so that its common case needs few registers and no frame.
TAVRIN_NOINLINE Cell* Book::PlaceAnew(int32_t sheet, int32_t row, size_t c) {
  Sheet& s = sheets_[sheet];
  if (s.columns.size() <= c) {
    s.columns.resize(c + 1);
    unsorted_[sheet].resize(c + 1);
  }
  Column& col = s.columns[c];
  if (col.empty()) {
    // A column's first cell: room for the rest of it as stated, for as many columns as were stated, so that a
    // statement of few columns cannot make every column take room.
    Reserve& room = reserve_[sheet];
    if (room.columns > 0 && col.capacity() == 0) {
      --room.columns;
      col.reserve(static_cast<size_t>(room.rows));
    }
  } else if (col.back().row >= row) {
    if (col.back().row == row) return &col.back();  // rewritten in place: the last value wins
    unsorted_[sheet][c] = true;
  }
  if (col.size() == col.capacity()) {
    // A column grows fourfold while small (1, 4, 16, 64 cells), then doubles: a column of a few hundred cells costs
    // five allocations and copies instead of nine; a column of one cell still holds one, one of up to 256 at most
    // four times its cells, a larger one at most twice, as before.
    constexpr size_t kFourfoldBelow = 128;
    const size_t capacity = col.capacity();
    col.reserve(capacity == 0 ? 1 : capacity < kFourfoldBelow ? 4 * capacity : 2 * capacity);
    columnBytes_ += (col.capacity() - capacity) * sizeof(Cell) + kPerBlock;
  }
  if (columnBytes_ > kColumnBytesPerTelling && limits_.growth) TellGrowth();
  col.emplace_back();
  col.back().row = row;
  return &col.back();
}

void Book::SetString(int32_t sheet, int32_t row, int32_t column, uint32_t stringId, uint16_t format) {
  if (stringId >= StringCount()) return;
  if (Cell* cell = Place(sheet, row, column)) {
    cell->kind = CellKind::String;
    cell->small = format < formats_.size() ? format : 0;
    cell->stringId = stringId;
  }
}

void Book::SetNumber(int32_t sheet, int32_t row, int32_t column, double value, bool isDate, uint16_t format) {
  // No cell of the application holds NaN or an infinity: a calculation that would give one gives #NUM!. A file that
  // stores one anyway is read as that error, so that what the cell shows, its value's text and what the find
  // matches are one thing ("Error 2036"), where a NaN shown as "NaN" could never be found.
  if (!std::isfinite(value)) [[unlikely]] {
    SetError(sheet, row, column, static_cast<uint16_t>(CellError::Num));
    return;
  }
  if (Cell* cell = Place(sheet, row, column)) {
    cell->kind = isDate ? CellKind::Date : CellKind::Number;
    cell->small = format < formats_.size() ? format : 0;
    cell->number = value;
  }
}

void Book::SetBoolean(int32_t sheet, int32_t row, int32_t column, bool value) {
  if (Cell* cell = Place(sheet, row, column)) {
    cell->kind = CellKind::Boolean;
    cell->small = value ? 1 : 0;
  }
}

void Book::SetError(int32_t sheet, int32_t row, int32_t column, uint16_t code) {
  if (Cell* cell = Place(sheet, row, column)) {
    cell->kind = CellKind::Error;
    cell->small = code;
  }
}

void Book::SetFormula(int32_t sheet, int32_t row, int32_t column, TextView formula) {
  if (!keepFormulas_ || formula.empty()) return;
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size()) return;
  if (row < 1 || row > rowCount_ || column < 1 || column > columnCount_) return;
  // Formulas only add to what the window shows of a book: past the bound of the text a book may hold, the cells
  // show their values instead of failing a book whose values read.
  if (formulas_.size() >= limits_.maxCells) return;
  // Cells of one formula share its text: an array's range, a repeated row of an .ods, a column of like formulas.
  auto text = formulaTexts_.find(formula);
  if (text == formulaTexts_.end()) {
    if (formulaChars_ + formula.size() > limits_.maxStringChars) return;
    formulaChars_ += formula.size();
    text = formulaTexts_.emplace(formula).first;
  }
  formulas_[FormulaKey(sheet, row, column)] = &*text;
}

void Book::SetSharedFormula(int32_t sheet, int32_t row, int32_t column, uint32_t group, TextView formula) {
  if (!keepFormulas_ || sheet < 0) return;
  const uint64_t key = (static_cast<uint64_t>(sheet) << 32) | group;
  if (!formula.empty()) {
    SetFormula(sheet, row, column, formula);
    sharedFirsts_[key] = SharedFirst{row, column, Text(formula)};
  } else if (sharedCells_.size() < limits_.maxCells) {
    sharedCells_.push_back(SharedCell{sheet, row, column, group});
  }
}

void Book::SetArrayFormula(int32_t sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn,
                           TextView formula) {
  if (!keepFormulas_ || formula.empty() || firstRow < 1 || firstColumn < 1) return;
  lastRow = std::min(std::max(lastRow, firstRow), rowCount_);
  lastColumn = std::min(std::max(lastColumn, firstColumn), columnCount_);
  const Text braced = u"{=" + Text(formula) + u"}";
  // The one text is kept for every cell of the range, which the file states in a few bytes: a range as large as the
  // grid would make millions of texts of one formula. The book gives array formulas no more cells than kArrayCells.
  for (int32_t c = firstColumn; c <= lastColumn; ++c) {
    for (int32_t r = firstRow; r <= lastRow; ++r) {
      if (arrayCells_ >= kArrayCells) return;
      ++arrayCells_;
      SetFormula(sheet, r, c, braced);
    }
  }
}

void Book::ResolveSharedFormulas() {
  const formula::Grid grid{rowCount_, columnCount_};
  for (const SharedCell& cell : sharedCells_) {
    const auto first = sharedFirsts_.find((static_cast<uint64_t>(cell.sheet) << 32) | cell.group);
    if (first == sharedFirsts_.end()) continue;
    const SharedFirst& f = first->second;
    if (auto moved = formula::MovedFormula(f.text, cell.row - f.row, cell.column - f.column, grid))
      SetFormula(cell.sheet, cell.row, cell.column, *moved);
  }
  sharedCells_ = {};
  sharedFirsts_ = {};
}

TextView Book::Formula(int32_t sheet, int32_t row, int32_t column) const {
  if (formulas_.empty() || sheet < 0 || row < 1 || column < 1) return {};
  const auto it = formulas_.find(FormulaKey(sheet, row, column));
  return it != formulas_.end() ? TextView(*it->second) : TextView();
}

// Every block counted with what the allocator takes beside it: a book of many small sheets holds hundreds of
// thousands of small blocks, which left uncounted came to a few percent of it.
uint64_t Book::Footprint() const {
  uint64_t bytes = sizeof(Book) + strings_.Footprint() + BlockOf(sheets_) + BlockOf(reserve_) + BlockOf(unsorted_);
  for (const Sheet& s : sheets_) {
    bytes += BlockOf(s.columns);
    if (s.name.capacity() * sizeof(char16_t) > sizeof(Text)) bytes += BlockOf(s.name);  // else held in place
    for (const Column& c : s.columns) bytes += BlockOf(c);
  }
  for (const auto& flags : unsorted_) bytes += flags.capacity() > 0 ? flags.capacity() / 8 + kPerBlock : 0;
  bytes += formulas_.size() * (sizeof(uint64_t) + 3 * sizeof(void*)) +
           formulaTexts_.size() * (sizeof(Text) + 2 * sizeof(void*)) + formulaChars_ * sizeof(char16_t);
  return bytes;
}

void Book::Finish() {
  if (!sharedCells_.empty()) ResolveSharedFormulas();
  for (size_t s = 0; s < sheets_.size(); ++s) {
    for (size_t c = 0; c < unsorted_[s].size(); ++c) {
      if (!unsorted_[s][c]) continue;
      Column& col = sheets_[s].columns[c];
      std::stable_sort(col.begin(), col.end(), [](const Cell& a, const Cell& b) { return a.row < b.row; });
      // Of cells written twice keep the later one: after a stable sort it is the last of its run.
      Column unique;
      unique.reserve(col.size());
      for (size_t i = 0; i < col.size(); ++i) {
        if (i + 1 < col.size() && col[i + 1].row == col[i].row) continue;
        unique.push_back(col[i]);
      }
      col.swap(unique);
    }
  }
  unsorted_.clear();
  unsorted_.shrink_to_fit();
}

const Cell* Book::Find(int32_t sheet, int32_t row, int32_t column) const {
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size() || column < 1) return nullptr;
  const Sheet& s = sheets_[sheet];
  if (static_cast<size_t>(column) > s.columns.size()) return nullptr;
  const Column& col = s.columns[column - 1];
  auto it = std::lower_bound(col.begin(), col.end(), row, [](const Cell& c, int32_t r) { return c.row < r; });
  return it != col.end() && it->row == row ? &*it : nullptr;
}

Variant Book::ValueOf(const Cell& cell) const {
  switch (cell.kind) {
    case CellKind::String: return Variant::Str(Text(String(cell.stringId)));
    case CellKind::Number: return Variant::Num(cell.number);
    case CellKind::Date: return Variant::DateSerial(cell.number, date1904_);
    case CellKind::Boolean: return Variant::Bool(cell.small != 0);
    case CellKind::Error: return Variant::Err(cell.small);
  }
  return Variant{};
}

Text Book::TextOf(const Cell& cell) const { return ValueText(ValueOf(cell)); }

int32_t Book::ActiveWorksheet() const {
  if (activeSheet_ >= 0 && static_cast<size_t>(activeSheet_) < sheets_.size() &&
      sheets_[activeSheet_].kind == SheetKind::Worksheet)
    return activeSheet_;
  for (size_t i = 0; i < sheets_.size(); ++i) {
    if (sheets_[i].kind == SheetKind::Worksheet) return static_cast<int32_t>(i);
  }
  return -1;
}

const NumberFormat& Book::FormatOf(const Cell& cell) const {
  const bool formatted = cell.kind == CellKind::String || cell.kind == CellKind::Number || cell.kind == CellKind::Date;
  return formats_[formatted && cell.small < formats_.size() ? cell.small : 0];
}

TextView BooleanShown(bool value) { return value ? TextView(u"TRUE") : TextView(u"FALSE"); }

TextView ErrorShown(uint16_t code) {
  switch (code) {
    case 0: return u"#NULL!";
    case 7: return u"#DIV/0!";
    case 15: return u"#VALUE!";
    case 23: return u"#REF!";
    case 29: return u"#NAME?";
    case 36: return u"#NUM!";
    case 42: return u"#N/A";
    case 43: return u"#GETTING_DATA";
    case 45: return u"#SPILL!";
    case 46: return u"#CONNECT!";
    case 47: return u"#BLOCKED!";
    case 48: return u"#UNKNOWN!";
    case 49: return u"#FIELD!";
    case 50: return u"#CALC!";
    default: return {};
  }
}

Text Book::ShownText(const Cell& cell) const {
  Text shown;
  switch (cell.kind) {
    case CellKind::String:
      if (FormatOf(cell).RenderText(String(cell.stringId), shown)) return shown;
      return Text(String(cell.stringId));
    case CellKind::Date:
      // A date that a reader found without a format of its own shows its value text, a date and time.
      if (cell.small == 0) break;
      [[fallthrough]];
    case CellKind::Number:
      if (FormatOf(cell).RenderNumber(cell.number, date1904_, shown)) return shown;
      break;
    case CellKind::Boolean: return Text(BooleanShown(cell.small != 0));
    case CellKind::Error:
      if (const TextView text = ErrorShown(cell.small); !text.empty()) return Text(text);
      break;
  }
  return TextOf(cell);
}

}  // namespace tavrin::engine
