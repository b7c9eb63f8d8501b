#pragma once
// The formulas of a BIFF5/7 or BIFF8 workbook as the application shows them, read only for a book that keeps
// formulas: what the globals tell the tokens (sheet names, the link table, defined names), and each sheet's
// FORMULA, SHRFMLA and ARRAY records.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "biff_globals.h"
#include "biff_records.h"
#include "engine/formula/ptg_text.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine::biff {

enum : uint16_t {
  kExternSheet = 0x0017,
  kSupBook = 0x01AE,
  kExternName = 0x0023,
  kName = 0x0018,
};

class BiffLinks final : public formula::FormulaLinks {
 public:
  explicit BiffLinks(BiffGlobals& globals) : g_(globals) {}

  void AddSheetName(const Text& name) { sheetNames_.push_back(name); }
  // EXTERNSHEET, SUPBOOK, EXTERNNAME and NAME; false for any other record.
  bool Handle(const Record& r);

  SheetsOf Sheets(uint32_t index, Text& out) const override;
  bool SheetsByTab(uint16_t first, uint16_t last, Text& out) const override;
  bool Name(uint32_t index, Text& out) const override;
  bool ExternalName(uint32_t link, uint32_t index, Text& out) const override;
  void Decode(ByteView bytes, Text& out) const override { g_.codePage.Decode(bytes, out); }

 private:
  enum class BookKind : uint8_t { Self, AddIn, External, Dde, Other };
  struct Supbook {
    BookKind kind = BookKind::Other;
    int32_t externalNumber = 0;     // [n] of a linked workbook, counted from 1
    Text ddeApplication, ddeTopic;  // of a DDE or OLE link
    std::vector<Text> sheets;
    std::vector<Text> names;
  };
  struct Xti {
    uint16_t supbook = 0;
    int16_t first = 0, last = 0;
  };
  void AddSupbook(ByteView d);
  void AddName(ByteView d);

  BiffGlobals& g_;
  std::vector<Text> sheetNames_;  // every BOUNDSHEET, in tab order
  std::vector<Supbook> supbooks_;
  std::vector<Xti> xti_;
  std::vector<Text> names_;         // NAME records in order; an unreadable one empty
  std::vector<uint16_t> nameTabs_;  // each name's sheet (1-based) when it belongs to one, else 0
  int32_t externalBooks_ = 0;
};

// The formulas of one sheet: each cell's written to the sink as it comes, and the cells of shared and array
// formulas (ptgExp) once the sheet's SHRFMLA and ARRAY records, which follow their first cell, are known.
class SheetFormulas {
 public:
  // budget: the bytes of tokens the book may still decompile; a shared formula is decompiled once for each of its
  // cells, and without a bound a small hostile file could name one long formula from every cell.
  SheetFormulas(const BiffGlobals& globals, const BiffLinks& links, BookSink& sink, int32_t sheet, uint64_t& budget)
      : g_(globals), links_(links), sink_(sink), sheet_(sheet), budget_(budget) {}

  void Formula(const Record& r);
  void Shared(const Record& r);
  void Array(const Record& r);
  // At the sheet's end: the cells that name a shared or array formula.
  void Finish();

 private:
  struct Block {
    uint16_t firstRow = 0, lastRow = 0;
    uint8_t firstColumn = 0, lastColumn = 0;
    ByteView tokens, extra;
  };
  struct Pending {
    uint16_t row, column, masterRow, masterColumn;
  };
  formula::TokenWidth Width() const {
    return g_.version == 8 ? formula::TokenWidth::Biff8 : formula::TokenWidth::Biff5;
  }
  static bool ReadBlock(ByteView d, size_t tokensAt, Block& out);
  void Put(const formula::TokenSource& source, uint16_t row, uint16_t column, bool array);

  const BiffGlobals& g_;
  const BiffLinks& links_;
  BookSink& sink_;
  int32_t sheet_;
  uint64_t& budget_;
  std::map<std::pair<uint16_t, uint16_t>, Block> shared_, arrays_;  // by their first cell
  std::vector<Pending> pending_;
};

}  // namespace tavrin::engine::biff
