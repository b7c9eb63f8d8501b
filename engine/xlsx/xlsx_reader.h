#pragma once
// The Office Open XML workbook reader: .xlsx and .xlsm, transitional and strict.
#include "engine/model/book_sink.h"
#include "engine/model/bytes.h"
#include "engine/model/limits.h"

namespace tavrin::engine {

// Reads the whole archive into sink: sheets in tab order, then their cells. Throws ReadError when the file is no
// readable workbook.
void ReadXlsx(ByteView file, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
