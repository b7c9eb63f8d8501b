#include "cell_records.h"

namespace tavrin::engine::biff {

namespace {

bool IsFormulaGlue(uint16_t type) {
  // Records that may stand between a formula and the STRING record that holds its result.
  return type == kShrFmla || type == kArray || type == kArray2 || type == kTable || type == kTable2 ||
         type == kContinue;
}

}  // namespace

void CellRecords::Put(uint16_t row, uint16_t col, const Text& text, uint16_t format) {
  if (text.empty()) return;  // an empty string is no value
  sink_.SetText(sheet_, row + 1, col + 1, text, format);
}

void CellRecords::Text8(uint16_t row, uint16_t col, ByteView data, size_t pos, size_t countBytes, uint16_t format) {
  text_.clear();
  if (g_.ByteString(data, pos, countBytes, text_)) Put(row, col, text_, format);
}

void CellRecords::TextBiff8(uint16_t row, uint16_t col, const Record& r, size_t pos, RecordCursor& cursor,
                            uint16_t format) {
  segments_.clear();
  segments_.push_back(r.data.subspan(pos));
  Record more;
  while (cursor.PeekType() == kContinue && cursor.Next(more)) segments_.push_back(more.data);
  ContinuedReader reader(segments_);
  text_.clear();
  // A string cut short by the end of its records keeps the characters it has.
  reader.UnicodeString(true, false, text_);
  Put(row, col, text_, format);
}

void CellRecords::Formula(const Record& r, size_t valueAt, bool date, uint16_t format) {
  const ByteView d = r.data;
  if (d.size() < valueAt + 8) return;
  const uint16_t row = U16(d.data()), col = U16(d.data() + 2);
  const uint8_t* v = d.data() + valueAt;
  if (v[6] == 0xFF && v[7] == 0xFF) {
    switch (v[0]) {
      case 0:  // text: in the STRING record that follows
        pendingString_ = true;
        pendingRow_ = row;
        pendingCol_ = col;
        pendingFormat_ = format;  // a text section of the cell's format shows the result too
        return;
      case 1: sink_.SetBoolean(sheet_, row + 1, col + 1, v[2] != 0); return;
      case 2: sink_.SetError(sheet_, row + 1, col + 1, v[2]); return;
      default: return;  // 3: the empty string
    }
  }
  sink_.SetNumber(sheet_, row + 1, col + 1, F64(v), date, format);
}

void CellRecords::FormulaXf(const Record& r) {
  const BiffGlobals::XfShown xf = r.data.size() >= 6 ? g_.Xf(U16(r.data.data() + 4), sink_) : BiffGlobals::XfShown{};
  Formula(r, 6, xf.date, xf.format);
}

void CellRecords::FormulaString(const Record& r, RecordCursor& cursor) {
  pendingString_ = false;
  if (g_.version == 8) {
    TextBiff8(pendingRow_, pendingCol_, r, 0, cursor, pendingFormat_);
  } else {
    Text8(pendingRow_, pendingCol_, r.data, 0, r.type == kString2 ? 1 : 2, pendingFormat_);
  }
}

bool CellRecords::HandleAny(const Record& r, RecordCursor& cursor) {
  if (pendingString_ && r.type != kString && r.type != kString2 && !IsFormulaGlue(r.type)) pendingString_ = false;
  const ByteView d = r.data;
  const uint8_t* p = d.data();
  const bool biff2 = g_.version == 2;
  switch (r.type) {
    case kNumber:
      if (d.size() >= 14) {
        const BiffGlobals::XfShown xf = g_.Xf(U16(p + 4), sink_);
        sink_.SetNumber(sheet_, U16(p) + 1, U16(p + 2) + 1, F64(p + 6), xf.date, xf.format);
      }
      return true;
    case kRk: Rk(d); return true;
    case kMulRk: {
      if (d.size() < 6) return true;
      const int32_t row = U16(p) + 1, first = U16(p + 2) + 1;
      const size_t n = (d.size() - 6) / 6;
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = p + 4 + 6 * i;
        const BiffGlobals::XfShown xf = g_.Xf(U16(e), sink_);
        sink_.SetNumber(sheet_, row, first + static_cast<int32_t>(i), DecodeRk(U32(e + 2)), xf.date, xf.format);
      }
      return true;
    }
    case kLabelSst: LabelSst(d); return true;
    case kLabel:
    case kRString: {
      if (d.size() < 6) return true;
      // A text cell of Excel 5/95 (and of writers that keep to LABEL) is shown through its XF's format as an
      // SST one is: a text section such as _(@_) applies to it.
      const uint16_t format = g_.Xf(U16(p + 4), sink_).format;
      // Some writers put the Excel 5 form (no flags byte) into BIFF8 files; the length tells it apart.
      if (g_.version == 8 && !(d.size() >= 8 && d.size() - 8 == U16(p + 6))) {
        TextBiff8(U16(p), U16(p + 2), r, 6, cursor, format);
      } else {
        Text8(U16(p), U16(p + 2), d, 6, 2, format);
      }
      return true;
    }
    case kBoolErr:
      if (d.size() >= 8) {
        if (p[7])
          sink_.SetError(sheet_, U16(p) + 1, U16(p + 2) + 1, p[6]);
        else
          sink_.SetBoolean(sheet_, U16(p) + 1, U16(p + 2) + 1, p[6] != 0);
      }
      return true;
    case kFormula:
      if (biff2) {
        Formula(r, 7, d.size() >= 6 && g_.IsDateFormat(d[5] & 0x3F),
                d.size() >= 6 ? g_.FormatId(d[5] & 0x3F, sink_) : 0);
      } else {
        FormulaXf(r);
      }
      return true;
    case kFormula3:
    case kFormula4: FormulaXf(r); return true;
    case kString:
    case kString2:
      if (pendingString_) FormulaString(r, cursor);
      return true;
    // BIFF2 cells: row, column, three bytes of attributes (the second names the number format), the value.
    case kInteger2:
      if (d.size() >= 9) {
        sink_.SetNumber(sheet_, U16(p) + 1, U16(p + 2) + 1, U16(p + 7), g_.IsDateFormat(p[5] & 0x3F),
                        g_.FormatId(p[5] & 0x3F, sink_));
      }
      return true;
    case kNumber2:
      if (d.size() >= 15) {
        sink_.SetNumber(sheet_, U16(p) + 1, U16(p + 2) + 1, F64(p + 7), g_.IsDateFormat(p[5] & 0x3F),
                        g_.FormatId(p[5] & 0x3F, sink_));
      }
      return true;
    case kLabel2:
      if (d.size() >= 8) Text8(U16(p), U16(p + 2), d, 7, 1, g_.FormatId(p[5] & 0x3F, sink_));
      return true;
    case kBoolErr2:
      if (d.size() >= 9) {
        if (p[8])
          sink_.SetError(sheet_, U16(p) + 1, U16(p + 2) + 1, p[7]);
        else
          sink_.SetBoolean(sheet_, U16(p) + 1, U16(p + 2) + 1, p[7] != 0);
      }
      return true;
    default: return false;
  }
}

}  // namespace tavrin::engine::biff
