#pragma once
// Excel 97-2003 (BIFF8) and Excel 5/95 (BIFF5/7) workbooks, and the bare record streams of Excel 2 to 4.
#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

// A workbook inside an OLE2 compound file: the "Workbook" (BIFF8) or "Book" (BIFF5/7) stream.
void ReadCompoundWorkbook(ByteView file, BookSink& sink, const Limits& limits);

// A file that is a BIFF record stream itself: Excel 2, 3 and 4 worksheets, or a BIFF5/8 stream without container.
void ReadRawBiff(ByteView file, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
