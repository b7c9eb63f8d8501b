#pragma once
// The formulas of an .xlsb as the application shows them, read only for a book that keeps formulas: what the
// workbook part tells the tokens (sheet names, the link table, defined names), and each sheet's formula cells with
// their shared (BrtShrFmla) and array (BrtArrFmla) formulas.
#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "engine/formula/ptg_text.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

class RecordBody;

class XlsbLinks final : public formula::FormulaLinks {
 public:
  void AddSheetName(const Text& name) { sheetNames_.push_back(name); }
  // The records of the workbook part after the sheet list that formulas name; false for any other record.
  bool OnRecord(uint32_t type, ByteView body);
  static bool Wants(uint32_t type);

  SheetsOf Sheets(uint32_t index, Text& out) const override;
  bool Name(uint32_t index, Text& out) const override;
  bool ExternalName(uint32_t link, uint32_t index, Text& out) const override;
  void Decode(ByteView, Text&) const override {}

  // Takes `cost` bytes of tokens from what the book may decompile, false once it is spent: a shared formula is
  // decompiled once for each of its cells, and without a bound a small hostile file could name one long formula
  // from millions of cells on thousands of sheets.
  bool Spend(uint64_t cost) const {
    if (cost > budget_) return false;
    budget_ -= cost;
    return true;
  }

 private:
  enum class BookKind : uint8_t { Self, External, Other };
  struct Supbook {
    BookKind kind = BookKind::Other;
    int32_t externalNumber = 0;
    std::vector<Text> sheets;
  };
  struct Xti {
    uint32_t supbook = 0;
    int32_t first = 0, last = 0;
  };
  std::vector<Text> sheetNames_;
  std::vector<Supbook> supbooks_;
  std::vector<Xti> xti_;
  std::vector<Text> names_;
  std::vector<uint32_t> nameTabs_;  // each name's sheet (0-based), or 0xFFFFFFFF for the workbook's
  int32_t externalBooks_ = 0;
  mutable uint64_t budget_ = uint64_t{1} << 27;
};

// The formulas of one sheet part.
class XlsbSheetFormulas {
 public:
  XlsbSheetFormulas(const XlsbLinks& links, BookSink& sink, int32_t sheet)
      : links_(links), sink_(sink), sheet_(sheet) {}

  static bool Wants(uint32_t type);
  // A formula cell's record, read up to its formula (the flags that follow the value); row and column 0-based.
  void Cell(RecordBody& r, int32_t row, int32_t column);
  // BrtShrFmla and BrtArrFmla, which follow the first cell of their formula.
  void Block(uint32_t type, ByteView body);
  // At the end of the sheet data: the cells that name a shared or array formula.
  void Finish();

 private:
  struct Group {
    int32_t firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    bool array = false;
    std::vector<uint8_t> tokens, extra;
  };
  struct Pending {
    int32_t row, column, masterRow;
  };
  // The formula of tokens that belong at (row, column), written to the cell at (atRow, atColumn).
  void Put(ByteView tokens, ByteView extra, int32_t row, int32_t column, bool shared, bool array, int32_t atRow,
           int32_t atColumn);

  const XlsbLinks& links_;
  BookSink& sink_;
  int32_t sheet_;
  std::vector<Group> groups_;
  std::vector<Pending> pending_;
};

}  // namespace tavrin::engine
