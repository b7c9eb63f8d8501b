#pragma once
// HTML pages saved under a workbook's name (a common export of business systems): each top-level <table> is a
// worksheet, named "Sheet1", "Sheet2", ... in the order of the page, or by the names the application's own HTML
// export gives its worksheets.
#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

// Throws ReadError when the page holds no table.
void ReadHtmlTables(ByteView file, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
