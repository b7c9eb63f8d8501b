#pragma once
// The Excel binary workbook reader (.xlsb): an OOXML package whose workbook, strings, styles and sheets are BIFF12
// record streams instead of XML.
#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

class ZipArchive;

// Reads the whole archive into sink: sheets in tab order, then their cells. Throws ReadError when the file is no
// readable workbook.
void ReadXlsb(ByteView file, BookSink& sink, const Limits& limits);
// The same from an archive already open (on the same limits).
void ReadXlsbArchive(const ZipArchive& zip, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
