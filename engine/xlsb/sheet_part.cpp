#include "sheet_part.h"

#include <optional>

#include "biff12_records.h"
#include "record_body.h"
#include "record_stream.h"

namespace tavrin::engine {

namespace {

constexpr uint32_t kRows = 1048576;
constexpr uint32_t kColumns = 16384;

class SheetRecords final : public RecordHandler {
 public:
  explicit SheetRecords(const XlsbSheetContext& context) : c_(context) {
    if (c_.links) formulas_.emplace(*c_.links, c_.sink, c_.sheet);
  }

  bool Wants(uint32_t type) const override {
    return type <= biff12::kFmlaError || type == biff12::kCellRString || type == biff12::kBeginSheetData ||
           type == biff12::kEndSheetData || (formulas_ && XlsbSheetFormulas::Wants(type));
  }

  bool OnRecord(uint32_t type, ByteView body) override {
    switch (type) {
      case biff12::kBeginSheetData: inSheetData_ = true; return true;
      // What follows the sheet data (merged cells, hyperlinks, drawings) holds no values.
      case biff12::kEndSheetData: Finish(); return false;
      default: break;
    }
    if (formulas_ && XlsbSheetFormulas::Wants(type)) {
      if (inSheetData_) formulas_->Block(type, body);
      return true;
    }
    // The low record numbers mean cells only inside the sheet data.
    if (!inSheetData_) return true;
    RecordBody r(body);
    if (type == biff12::kRowHdr) {
      const uint32_t rw = r.U32();
      row_ = rw < kRows ? static_cast<int32_t>(rw) + 1 : 0;
      return true;
    }
    if (type == biff12::kCellBlank) return true;
    const uint32_t col = r.U32();
    const uint32_t style = r.U32() & 0x00FFFFFF;  // the high byte holds flags
    // A cell before any row, or outside the grid, belongs nowhere.
    if (row_ == 0 || col >= kColumns) return true;
    Cell(type, r, static_cast<int32_t>(col) + 1, style);
    if (formulas_ && type >= biff12::kFmlaString && type <= biff12::kFmlaError) {
      // A formula that does not read leaves its cell showing the value read before it.
      try {
        formulas_->Cell(r, row_ - 1, static_cast<int32_t>(col));
      } catch (const ReadError&) {
      }
    }
    return true;
  }

  // The cells that name a shared or array formula, once the sheet's groups are known.
  void Finish() {
    if (formulas_) formulas_->Finish();
  }

 private:
  void Cell(uint32_t type, RecordBody& r, int32_t column, uint32_t style) {
    BookSink& sink = c_.sink;
    switch (type) {
      case biff12::kCellRk:
        sink.SetNumber(c_.sheet, row_, column, RkNumber(r.U32()), c_.styles.IsDate(style), c_.styles.Format(style));
        return;
      case biff12::kCellReal:
      case biff12::kFmlaNum:
        sink.SetNumber(c_.sheet, row_, column, r.F64(), c_.styles.IsDate(style), c_.styles.Format(style));
        return;
      case biff12::kCellBool:
      case biff12::kFmlaBool: sink.SetBoolean(c_.sheet, row_, column, r.U8() != 0); return;
      case biff12::kCellError:
      case biff12::kFmlaError: sink.SetError(c_.sheet, row_, column, r.U8()); return;
      case biff12::kCellIsst: {
        const uint32_t index = r.U32();
        if (index >= c_.strings.size() || c_.strings[index] == kNoXlsbString) return;
        sink.SetString(c_.sheet, row_, column, c_.strings[index], c_.styles.Format(style));
        return;
      }
      case biff12::kCellRString:
        r.U8();  // fRichStr, fExtStr: the text comes first, its runs and phonetic data after
        [[fallthrough]];
      case biff12::kCellSt:
      case biff12::kFmlaString:
        r.WideString(text_);
        if (!text_.empty()) sink.SetText(c_.sheet, row_, column, text_, c_.styles.Format(style));
        return;
      default: return;
    }
  }

  const XlsbSheetContext& c_;
  bool inSheetData_ = false;
  int32_t row_ = 0;  // 1-based; 0 before the first row header or after one outside the grid
  Text text_;        // reused, so that text cells cost no allocation of their own
  std::optional<XlsbSheetFormulas> formulas_;
};

}  // namespace

void ReadXlsbSheet(const ZipArchive& zip, std::string_view part, const XlsbSheetContext& context) {
  SheetRecords handler(context);
  ReadRecords(zip, part, handler);
  handler.Finish();  // a part that ends without the end of its sheet data
}

}  // namespace tavrin::engine
