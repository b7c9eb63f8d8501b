#pragma once
// The document model: a workbook's sheets and their non-empty cells, kept column by column so that a find by
// columns walks only the cells that exist, in the order it needs them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/limits.h"
#include "base/variant.h"
#include "book_sink.h"
#include "engine/numfmt/number_format.h"
#include "string_pool.h"

namespace tavrin::engine {

enum class CellKind : uint8_t { String, Number, Date, Boolean, Error };

struct Cell {
  int32_t row = 0;
  CellKind kind = CellKind::Number;
  uint16_t small = 0;  // Boolean: 0 or 1; Error: the code; String, Number, Date: the format id in the book
  union {
    double number;      // Number, Date
    uint32_t stringId;  // String
  };
  Cell() : number(0) {}
};
static_assert(sizeof(Cell) == 16);

// One column's cells, sorted by row, each row at most once.
using Column = std::vector<Cell>;

struct Sheet {
  Text name;
  SheetKind kind = SheetKind::Worksheet;
  std::vector<Column> columns;  // index 0 is column 1; trailing empty columns may be missing
};

// What a boolean shows: TRUE or FALSE.
TextView BooleanShown(bool value);
// What an error shows: #NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A, #GETTING_DATA and the later
// ones (#SPILL!...); empty for a code that no error of the application has.
TextView ErrorShown(uint16_t code);

class Book final : public BookSink {
 public:
  // keepFormulas: the book is read to be shown, and keeps its cells' formulas (KeepsFormulas).
  explicit Book(const Limits& limits = Limits{}, bool keepFormulas = false);
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  // BookSink
  void SetRowCount(int32_t rows) override { rowCount_ = rows; }
  void SetColumnCount(int32_t columns) override { columnCount_ = columns; }
  void SetDate1904(bool on) override { date1904_ = on; }
  void SetActiveSheet(int32_t sheet) override { activeSheet_ = sheet; }
  int32_t AddSheet(const Text& name, SheetKind kind) override;
  void ReserveCells(int32_t sheet, int32_t rows, int32_t columns) override;
  uint32_t AddString(TextView text) override;
  uint16_t AddFormat(TextView code) override;
  void SetString(int32_t sheet, int32_t row, int32_t column, uint32_t stringId, uint16_t format = 0) override;
  void SetNumber(int32_t sheet, int32_t row, int32_t column, double value, bool isDate, uint16_t format = 0) override;
  void SetBoolean(int32_t sheet, int32_t row, int32_t column, bool value) override;
  void SetError(int32_t sheet, int32_t row, int32_t column, uint16_t code) override;
  bool KeepsFormulas() const override { return keepFormulas_; }
  void SetFormula(int32_t sheet, int32_t row, int32_t column, TextView formula) override;
  void SetSharedFormula(int32_t sheet, int32_t row, int32_t column, uint32_t group, TextView formula) override;
  void SetArrayFormula(int32_t sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn,
                       TextView formula) override;
  void NoteDamage(const std::string& reason) override {
    if (damage_.empty()) damage_ = reason;
  }

  // Sorts what a reader wrote out of order; called once, after the reader, before any lookup.
  void Finish();

  int32_t RowCount() const { return rowCount_; }
  int32_t ColumnCount() const { return columnCount_; }
  bool Date1904() const { return date1904_; }
  // The saved active sheet when it is a worksheet, else the first worksheet; -1 when there is none.
  int32_t ActiveWorksheet() const;
  const std::vector<Sheet>& Sheets() const { return sheets_; }

  size_t StringCount() const { return strings_.size(); }
  TextView String(uint32_t id) const { return strings_.Get(id); }
  // Calls f(id, text) for the strings from..to-1 in id order: a walk through many strings.
  template <typename F>
  void VisitStrings(uint32_t from, uint32_t to, F&& f) const {
    strings_.Visit(from, to, static_cast<F&&>(f));
  }

  // Why the book may lack cells of its file (BookSink::NoteDamage); empty when the file read whole.
  const std::string& Damage() const { return damage_; }

  // The bytes the book holds in memory (cells, strings, sheets), for the budget of books read ahead.
  uint64_t Footprint() const;

  // The formula of the cell at (row, column) as the application shows it, without the leading "=" (an array
  // formula comes braced, as the application shows it: {=SUM(A1:A3*B1:B3)}); empty when it has none, or the book
  // was read without formulas.
  TextView Formula(int32_t sheet, int32_t row, int32_t column) const;

  // Calls f(sheet, row, column, formula) for every formula the book keeps, in no particular order.
  template <typename F>
  void VisitFormulas(F&& f) const {
    for (const auto& [key, text] : formulas_)
      f(static_cast<int32_t>(key >> 36), static_cast<int32_t>((key >> 15) & 0x1FFFFF),
        static_cast<int32_t>(key & 0x7FFF), TextView(*text));
  }

  // The cell at (row, column) of a sheet, or nullptr when it is empty.
  const Cell* Find(int32_t sheet, int32_t row, int32_t column) const;
  Variant ValueOf(const Cell& cell) const;
  // The text of the cell's Value, as a hit shows it.
  Text TextOf(const Cell& cell) const;
  // The text the cell shows through its number format in a column wide enough for it: what the find with
  // LookIn values matches and what the workbook window shows. A number of format General shows General's text,
  // a boolean TRUE or FALSE, an error its text (#DIV/0!); a format that cannot show the value, a date of format
  // General and an error of no known text give TextOf.
  Text ShownText(const Cell& cell) const;
  // The format a String, Number or Date cell is shown through; General for the others.
  const NumberFormat& FormatOf(const Cell& cell) const;
  uint16_t FormatCount() const { return static_cast<uint16_t>(formats_.size()); }
  // The code of a format id as the reader gave it; "General" for 0.
  TextView FormatCode(uint16_t id) const { return id < formatCodes_.size() ? TextView(formatCodes_[id]) : TextView(); }
  // Tells this book from every other one made in the process, for caches keyed by book and format id.
  uint64_t Serial() const { return serial_; }

 private:
  Cell* Place(int32_t sheet, int32_t row, int32_t column);
  // Place's longer way: a new column, a column's first cell or growth, a row out of order or written again.
  Cell* PlaceAnew(int32_t sheet, int32_t row, size_t column);
  // More cells than checkCellsAt_: too many, or time to tell the meter how large the book has grown.
  void CellsPassedCheck();
  void TellGrowth();

  Limits limits_;
  int32_t rowCount_ = 1048576;
  int32_t columnCount_ = 16384;
  bool date1904_ = false;
  int32_t activeSheet_ = -1;
  std::string damage_;
  std::vector<Sheet> sheets_;
  StringPool strings_;
  std::vector<NumberFormat> formats_;  // by id; 0 is General
  std::vector<Text> formatCodes_;      // by id
  std::unordered_map<Text, uint16_t> formatIds_;
  uint64_t serial_;
  uint64_t cellCount_ = 0;
  uint64_t checkCellsAt_ = 0;  // maxCells, or the next count at which the meter is told
  uint64_t checkCharsAt_ = 0;  // the same for the characters of the strings
  uint64_t columnBytes_ = 0;   // room given to columns since the meter was last told (PlaceAnew)
  bool keepFormulas_ = false;
  // Formulas by FormulaKey (only a book read to be shown has any), each the one copy of its text in formulaTexts_,
  // whose nodes stay where they are: a Book is not copied.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(TextView t) const { return std::hash<TextView>{}(t); }
  };
  std::unordered_set<Text, TextHash, std::equal_to<>> formulaTexts_;
  std::unordered_map<uint64_t, const Text*> formulas_;
  uint64_t formulaChars_ = 0;                // the characters of formulaTexts_
  std::vector<std::vector<bool>> unsorted_;  // per sheet, per column: a row arrived out of order
  struct Reserve {
    int32_t rows = 0;     // cells made room for at a column's first cell
    int32_t columns = 0;  // columns still to be given that room
  };
  std::vector<Reserve> reserve_;  // per sheet, from ReserveCells
  // Shared formulas until Finish: each group's first cell and text, by sheet and group, and the other cells.
  struct SharedFirst {
    int32_t row, column;
    Text text;
  };
  struct SharedCell {
    int32_t sheet, row, column;
    uint32_t group;
  };
  std::unordered_map<uint64_t, SharedFirst> sharedFirsts_;
  std::vector<SharedCell> sharedCells_;
  static constexpr uint64_t kArrayCells = uint64_t{1} << 18;
  uint64_t arrayCells_ = 0;  // cells given an array formula's text, at most kArrayCells
  void ResolveSharedFormulas();
};

}  // namespace tavrin::engine
