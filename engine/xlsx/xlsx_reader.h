#pragma once
// The Office Open XML workbook reader: .xlsx and .xlsm, transitional and strict.
#include <string>

#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book_sink.h"
#include "sheet_pieces.h"
#include "strings_pieces.h"

namespace tavrin::engine {

class ZipArchive;

// Reads the whole archive into sink: sheets in tab order, then their cells. Throws ReadError when the file is no
// readable workbook.
void ReadXlsx(ByteView file, BookSink& sink, const Limits& limits);
// The same from an archive already open, whose workbook part FindWorkbookPart(zip, "xl/workbook.xml") has named.
void ReadXlsxArchive(const ZipArchive& zip, const std::string& workbookPart, BookSink& sink);

// Where the parts are read in pieces. A shared-string table and a first sheet both past their `from` are read side
// by side. The defaults are for real use; tests lower them.
struct XlsxPieceOptions {
  PieceOptions sheets;
  StringsPieceOptions strings;
};
void ReadXlsxArchive(const ZipArchive& zip, const std::string& workbookPart, BookSink& sink,
                     const XlsxPieceOptions& options);

}  // namespace tavrin::engine
