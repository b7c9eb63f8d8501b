#include "xls_reader.h"

#include "biff_globals.h"
#include "biff_records.h"
#include "cell_records.h"
#include "decryption.h"
#include "engine/cfb/compound_file.h"
#include "workbook_stream.h"

namespace tavrin::engine {

using namespace biff;
using cfb::ExtractWorkbookStream;
using cfb::WorkbookStream;

void ReadCompoundWorkbook(ByteView file, BookSink& sink, const Limits& limits) {
  WorkbookStream stream = ExtractWorkbookStream(file, limits);
  // Only a protected stream is copied out of the file's bytes, to be decrypted in its copy.
  const bool decrypted = HoldsFilePass(stream.bytes) && DecryptIfProtected(stream.Own());
  ReadWorkbookStream(stream.bytes, stream.namedWorkbook, sink, decrypted);
}

namespace {

constexpr uint16_t kBofGlobals = 0x0005, kBofWorkspace = 0x0100;

// One worksheet of Excel 2, 3 or 4 (or a lone BIFF5/8 worksheet substream): formats, XF and cells in one run of
// records up to EOF.
void ReadSingleSheet(ByteView file, int version, BookSink& sink) {
  BiffGlobals g;
  g.version = version;
  sink.SetRowCount(65536);
  sink.SetColumnCount(256);
  // The application names the one sheet of such a file itself.
  const int32_t sheet = sink.AddSheet(u"Sheet1", SheetKind::Worksheet);
  CellRecords cells(g, sink, sheet);
  RecordCursor cursor(file);
  Record r;
  cursor.Next(r);  // the BOF
  while (cursor.Next(r)) {
    if (r.type == kEof) return;
    if (r.type == kFilePass) throw ReadError("the workbook is encrypted (password protected)", ReadFailure::Encrypted);
    if (!g.Handle(r, sink)) cells.Handle(r, cursor);
  }
  sink.NoteDamage("the BIFF stream is damaged: the sheet is cut short");
}

}  // namespace

void ReadRawBiff(ByteView file, BookSink& sink, const Limits&) {
  RecordCursor cursor(file);
  Record bof;
  if (!cursor.Next(bof) || bof.data.size() < 4) throw ReadError("not a workbook: the BIFF stream is damaged");
  const uint16_t kind = U16(bof.data.data() + 2);
  switch (bof.type) {
    case kBof2: ReadSingleSheet(file, 2, sink); return;
    case kBof3: ReadSingleSheet(file, 3, sink); return;
    case kBof4:
      if (kind == kBofWorkspace)
        throw ReadError("Excel 4 workbooks of several sheets are not supported", ReadFailure::Unsupported);
      ReadSingleSheet(file, 4, sink);
      return;
    case kBof: {
      const uint16_t v = U16(bof.data.data());
      if (kind == kBofGlobals) {
        ReadWorkbookStream(file, v != 0x0500, sink);
        return;
      }
      // A lone worksheet substream; writers of such files put odd versions here, some of them older than BIFF5.
      ReadSingleSheet(file, v == 0x0600 ? 8 : v == 0x0500 ? 5 : v == 0x0400 ? 4 : v == 0x0300 ? 3 : 2, sink);
      return;
    }
    default: throw ReadError("not a workbook: the BIFF stream has no BOF record", ReadFailure::NotWorkbook);
  }
}

}  // namespace tavrin::engine
