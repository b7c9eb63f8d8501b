#pragma once
// The document model: a workbook's sheets and their non-empty cells, kept column by column so that a find by
// columns walks only the cells that exist, in the order it needs them.
#include <cstdint>
#include <string>
#include <vector>

#include "book_sink.h"
#include "limits.h"
#include "string_pool.h"
#include "search/variant.h"

namespace tavrin::engine {

enum class CellKind : uint8_t { String, Number, Date, Boolean, Error };

struct Cell {
  int32_t row = 0;
  CellKind kind = CellKind::Number;
  uint16_t small = 0;  // Boolean: 0 or 1; Error: the code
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

class Book final : public BookSink {
 public:
  explicit Book(const Limits& limits = Limits{}) : limits_(limits) {}

  // BookSink
  void SetRowCount(int32_t rows) override { rowCount_ = rows; }
  void SetColumnCount(int32_t columns) override { columnCount_ = columns; }
  void SetDate1904(bool on) override { date1904_ = on; }
  int32_t AddSheet(const Text& name, SheetKind kind) override;
  uint32_t AddString(TextView text) override;
  void SetString(int32_t sheet, int32_t row, int32_t column, uint32_t stringId) override;
  void SetNumber(int32_t sheet, int32_t row, int32_t column, double value, bool isDate) override;
  void SetBoolean(int32_t sheet, int32_t row, int32_t column, bool value) override;
  void SetError(int32_t sheet, int32_t row, int32_t column, uint16_t code) override;

  // Sorts what a reader wrote out of order; called once, after the reader, before any lookup.
  void Finish();

  int32_t RowCount() const { return rowCount_; }
  int32_t ColumnCount() const { return columnCount_; }
  bool Date1904() const { return date1904_; }
  const std::vector<Sheet>& Sheets() const { return sheets_; }

  size_t StringCount() const { return strings_.size(); }
  TextView String(uint32_t id) const { return strings_.Get(id); }

  // The bytes the book holds in memory (cells, strings, sheets), for the budget of books read ahead.
  uint64_t Footprint() const;

  // The cell at (row, column) of a sheet, or nullptr when it is empty.
  const Cell* Find(int32_t sheet, int32_t row, int32_t column) const;
  Variant ValueOf(const Cell& cell) const;
  Text TextOf(const Cell& cell) const;

 private:
  Cell* Place(int32_t sheet, int32_t row, int32_t column);

  Limits limits_;
  int32_t rowCount_ = 1048576;
  int32_t columnCount_ = 16384;
  bool date1904_ = false;
  std::vector<Sheet> sheets_;
  StringPool strings_;
  uint64_t cellCount_ = 0;
  std::vector<std::vector<bool>> unsorted_;  // per sheet, per column: a row arrived out of order
};

}  // namespace tavrin::engine
