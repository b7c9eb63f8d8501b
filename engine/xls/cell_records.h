#pragma once
// The cell records of one sheet substream, in every BIFF version, written to the sink as they come.
#include <cstdint>
#include <vector>

#include "biff_globals.h"
#include "biff_records.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine::biff {

class CellRecords {
 public:
  CellRecords(BiffGlobals& globals, BookSink& sink, int32_t sheet) : g_(globals), sink_(sink), sheet_(sheet) {}

  // Handles r when it is a cell record (reading the CONTINUE records of a long string from cursor); false for
  // any other record.
  bool Handle(const Record& r, RecordCursor& cursor) {
    // Most records of a sheet are these two; while no formula waits for its string they skip the general dispatch.
    if (!pendingString_) {
      if (r.type == kLabelSst) {
        LabelSst(r.data);
        return true;
      }
      if (r.type == kRk) {
        Rk(r.data);
        return true;
      }
    }
    return HandleAny(r, cursor);
  }

 private:
  bool HandleAny(const Record& r, RecordCursor& cursor);
  void LabelSst(ByteView d) {
    if (d.size() < 10) return;
    const uint8_t* p = d.data();
    const uint32_t index = U32(p + 6);
    if (index < g_.sst.size() && g_.sst[index] != kNoString)
      sink_.SetString(sheet_, U16(p) + 1, U16(p + 2) + 1, g_.sst[index], g_.Xf(U16(p + 4), sink_).format);
  }
  void Rk(ByteView d) {
    if (d.size() < 10) return;
    const uint8_t* p = d.data();
    const BiffGlobals::XfShown xf = g_.Xf(U16(p + 4), sink_);
    sink_.SetNumber(sheet_, U16(p) + 1, U16(p + 2) + 1, DecodeRk(U32(p + 6)), xf.date, xf.format);
  }
  void Number(const uint8_t* cell, uint16_t xf, double value);
  void Text8(uint16_t row, uint16_t col, ByteView data, size_t pos, size_t countBytes, uint16_t format);
  void TextBiff8(uint16_t row, uint16_t col, const Record& r, size_t pos, RecordCursor& cursor, uint16_t format);
  void Formula(const Record& r, size_t valueAt, bool date, uint16_t format);
  // A formula of BIFF3 and later, whose XF says how its number shows.
  void FormulaXf(const Record& r);
  void FormulaString(const Record& r, RecordCursor& cursor);
  void Put(uint16_t row, uint16_t col, const Text& text, uint16_t format);

  BiffGlobals& g_;
  BookSink& sink_;
  int32_t sheet_;
  // A formula whose string result comes in the STRING record that follows it.
  bool pendingString_ = false;
  uint16_t pendingRow_ = 0, pendingCol_ = 0, pendingFormat_ = 0;
  std::vector<ByteView> segments_;
  Text text_;
};

}  // namespace tavrin::engine::biff
