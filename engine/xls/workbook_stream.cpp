#include "workbook_stream.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <vector>

#include "biff_formulas.h"
#include "biff_globals.h"
#include "biff_records.h"
#include "cell_records.h"

namespace tavrin::engine::biff {

namespace {

constexpr uint8_t kSheetWorksheet = 0x00, kSheetMacro = 0x01, kSheetChart = 0x02;

struct BoundSheet {
  uint32_t offset = 0;
  uint8_t type = 0;
  Text name;
};

int VersionOfBof(const Record& bof, bool biff8Hint) {
  const uint16_t v = bof.data.size() >= 2 ? U16(bof.data.data()) : 0;
  if (v == 0x0600) return 8;
  if (v == 0x0500) return 5;
  return biff8Hint ? 8 : 5;
}

bool IsBof(uint16_t type) { return type == kBof || type == kBof4 || type == kBof3 || type == kBof2; }

// The shared strings: SST and its CONTINUE records.
void ReadSst(const Record& sst, RecordCursor& cursor, BiffGlobals& g, BookSink& sink) {
  std::vector<ByteView> segments{sst.data};
  Record more;
  while (cursor.PeekType() == kContinue && cursor.Next(more)) segments.push_back(more.data);
  ContinuedReader reader(segments);
  uint32_t total, unique;
  if (!reader.U32(total) || !reader.U32(unique)) return;
  // Every string takes three bytes at least, so the bytes bound the count whatever the header claims.
  size_t bytes = 0;
  for (const ByteView& s : segments) bytes += s.size();
  g.sst.clear();
  g.sst.reserve(std::min<size_t>(unique, bytes / 3));
  TextView text;
  for (uint32_t i = 0; i < unique; ++i) {
    if (!reader.ExtendedString(text)) {
      // A string cut short by the end of the records still counts with what it has.
      if (!text.empty()) g.sst.push_back(sink.AddString(text));
      break;
    }
    g.sst.push_back(text.empty() ? kNoString : sink.AddString(text));
  }
}

class WorkbookReader {
 public:
  WorkbookReader(ByteView stream, bool biff8Hint, BookSink& sink, bool decrypted)
      : stream_(stream), biff8Hint_(biff8Hint), decrypted_(decrypted), sink_(sink) {
    // Only a book read to be shown reads its formulas; a search's reads look at none of these records.
    if (sink_.KeepsFormulas()) links_.emplace(g_);
  }

  void Read() {
    RecordCursor cursor(stream_);
    Record r;
    if (!cursor.Next(r) || r.type != kBof)
      throw ReadError("not a workbook: the workbook stream has no BOF record", ReadFailure::NotWorkbook);
    g_.version = VersionOfBof(r, biff8Hint_);
    sink_.SetRowCount(65536);
    sink_.SetColumnCount(256);
    ReadGlobals(cursor);
    globalsEnd_ = cursor.Position();
    // Excel cannot save a workbook without a sheet: no BOUNDSHEET means the globals are cut short or garbage.
    if (sheets_.empty()) throw ReadError("not a workbook: the workbook stream is damaged (no sheets)");
    for (size_t i = 0; i < sheets_.size(); ++i) ReadSheet(i);
  }

 private:
  void ReadGlobals(RecordCursor& cursor) {
    Record r;
    while (cursor.Next(r)) {
      if (r.type == kEof) return;
      if (IsBof(r.type)) return;  // globals without EOF: the sheets start here
      if (g_.Handle(r, sink_)) continue;
      if (links_ && links_->Handle(r)) continue;
      switch (r.type) {
        case kFilePass:
          if (!decrypted_) throw ReadError("the workbook is encrypted (password protected)", ReadFailure::Encrypted);
          break;
        case kBoundSheet: AddBoundSheet(r); break;
        case kWindow1:
          // The first workbook window's itabCur: the active sheet, counted over the BOUNDSHEET records.
          if (g_.version >= 5 && r.data.size() >= 12 && !activeSeen_) activeTab_ = U16(r.data.data() + 10);
          activeSeen_ = true;
          break;
        case kSst: ReadSst(r, cursor, g_, sink_); break;
        default: break;
      }
    }
  }

  void AddBoundSheet(const Record& r) {
    const ByteView d = r.data;
    if (d.size() < 6) return;
    BoundSheet s;
    s.offset = U32(d.data());
    s.type = d[5];
    size_t pos = 6;
    const bool ok = g_.version == 8 ? ReadUnicodeString(d, pos, false, s.name) : g_.ByteString(d, pos, 1, s.name);
    if (!ok) return;
    if (links_) links_->AddSheetName(s.name);
    sheets_.push_back(std::move(s));
  }

  // Where the i-th sheet's substream starts: its BOUNDSHEET offset when a BOF stands there, else the i-th
  // substream after the globals (some writers leave the offsets wrong), else nowhere.
  size_t SubstreamStart(size_t i) {
    const uint32_t at = sheets_[i].offset;
    if (at >= globalsEnd_ && at <= stream_.size() && stream_.size() - at >= 4 && U16(stream_.data() + at) == kBof)
      return at;
    if (!scanned_) ScanSubstreams();
    return i < sequential_.size() ? sequential_[i] : stream_.size();
  }

  void ScanSubstreams() {
    scanned_ = true;
    RecordCursor cursor(stream_, globalsEnd_);
    Record r;
    int depth = 0;
    while (cursor.Next(r)) {
      if (r.type == kBof) {
        if (depth == 0) sequential_.push_back(r.offset);
        ++depth;
      } else if (r.type == kEof && depth > 0) {
        --depth;
      }
    }
  }

  void ReadSheet(size_t i) {
    const BoundSheet& s = sheets_[i];
    // Each of these kinds becomes one sheet of the sink, in this order.
    const bool becomesSheet = s.type == kSheetChart || s.type == kSheetMacro || s.type == kSheetWorksheet;
    if (becomesSheet && i == activeTab_) sink_.SetActiveSheet(nextSinkSheet_);
    if (becomesSheet) ++nextSinkSheet_;
    if (s.type == kSheetChart) {
      sink_.AddSheet(s.name, SheetKind::Chart);
      return;
    }
    if (s.type == kSheetMacro) {
      sink_.AddSheet(s.name, SheetKind::Macro);
      return;
    }
    if (s.type != kSheetWorksheet) return;  // Excel 5 VB modules are program text, not sheets

    const size_t start = SubstreamStart(i);
    // Two sheets naming one substream would read it twice; a hostile file could repeat that for every sheet. A
    // sheet whose cells are nowhere to be found is still listed, and the book is told it is damaged.
    if (start >= stream_.size() || !read_.insert(start).second) {
      sink_.AddSheet(s.name, SheetKind::Worksheet);
      sink_.NoteDamage("the workbook stream is damaged: a sheet is not where the workbook says: " + ToUtf8(s.name));
      return;
    }
    const int32_t sheet = sink_.AddSheet(s.name, KindOfSubstream(start));
    CellRecords cells(g_, sink_, sheet);
    std::optional<SheetFormulas> formulas;
    if (links_ && g_.version >= 5) formulas.emplace(g_, *links_, sink_, sheet, formulaBudget_);
    RecordCursor cursor(stream_, start);
    Record r;
    cursor.Next(r);  // the BOF
    int depth = 0;   // charts embedded in the sheet have their own BOF ... EOF
    bool dimensionsSeen = false;
    while (cursor.Next(r)) {
      if (r.type == kBof) {
        ++depth;
      } else if (r.type == kEof) {
        if (depth == 0) {
          if (formulas) formulas->Finish();
          return;
        }
        --depth;
      } else if (depth == 0) {
        if (formulas) {
          if (r.type == kFormula) formulas->Formula(r);
          if (r.type == kShrFmla) formulas->Shared(r);
          if (r.type == kArray) formulas->Array(r);
        }
        if (r.type == kDimensions && !dimensionsSeen) {
          dimensionsSeen = true;
          ReserveCells(sheet, r.data);
        }
        cells.Handle(r, cursor);
      }
    }
    // The stream ended (or a record ran past its end) before the sheet's EOF: its last cells are lost.
    if (formulas) formulas->Finish();
    sink_.NoteDamage("the workbook stream is damaged: a sheet is cut short: " + ToUtf8(s.name));
  }

  // DIMENSIONS states the rows and columns that the sheet's cells lie within (BIFF8 counts rows in 32 bits, the
  // older versions in 16). The book makes room for them ahead while the whole stream could hold that many cells
  // (a cell takes six bytes at least, in MULRK), so that no statement, true or not, makes room past a bound of the
  // file's size, however many sheets make one.
  void ReserveCells(int32_t sheet, ByteView d) {
    uint32_t firstRow, endRow;
    uint16_t firstColumn, endColumn;
    const uint8_t* p = d.data();
    if (d.size() >= 14) {
      firstRow = U32(p), endRow = U32(p + 4), firstColumn = U16(p + 8), endColumn = U16(p + 10);
    } else if (d.size() >= 8) {
      firstRow = U16(p), endRow = U16(p + 2), firstColumn = U16(p + 4), endColumn = U16(p + 6);
    } else {
      return;
    }
    if (endRow <= firstRow || endRow - firstRow > 65536 || endColumn <= firstColumn || endColumn - firstColumn > 256)
      return;
    const uint32_t rows = endRow - firstRow, columns = endColumn - firstColumn;
    const uint64_t cells = uint64_t{rows} * columns;
    if (cells > reservable_) return;
    reservable_ -= cells;
    sink_.ReserveCells(sheet, static_cast<int32_t>(rows), static_cast<int32_t>(columns));
  }

  // A dialog sheet is a worksheet substream whose WSBOOL says so; WSBOOL stands before DIMENSIONS and the cells.
  SheetKind KindOfSubstream(size_t start) const {
    RecordCursor cursor(stream_, start);
    Record r;
    cursor.Next(r);
    while (cursor.Next(r)) {
      if (r.type == kWsBool) return r.data.size() >= 1 && (r.data[0] & 0x10) ? SheetKind::Dialog : SheetKind::Worksheet;
      if (r.type == kDimensions || r.type == kEof || IsBof(r.type)) break;
    }
    return SheetKind::Worksheet;
  }

  ByteView stream_;
  bool biff8Hint_;
  bool decrypted_;
  BookSink& sink_;
  BiffGlobals g_;
  std::vector<BoundSheet> sheets_;
  size_t globalsEnd_ = 0;
  bool scanned_ = false;
  size_t activeTab_ = 0;  // WINDOW1's itabCur
  bool activeSeen_ = false;
  int32_t nextSinkSheet_ = 0;  // the sink's index of the next sheet added
  std::vector<size_t> sequential_;
  std::unordered_set<size_t> read_;
  uint64_t reservable_ = stream_.size() / 6;  // cells the book may still make room for ahead
  std::optional<BiffLinks> links_;            // only for a book that keeps formulas
  // The bytes of formula tokens the book may decompile: each cell's own several times over.
  uint64_t formulaBudget_ = 4 * uint64_t{stream_.size()} + (uint64_t{1} << 24);
};

}  // namespace

void ReadWorkbookStream(ByteView stream, bool biff8Hint, BookSink& sink, bool decrypted) {
  WorkbookReader(stream, biff8Hint, sink, decrypted).Read();
}

}  // namespace tavrin::engine::biff
