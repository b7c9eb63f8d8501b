#pragma once
// A BIFF5/7 or BIFF8 workbook stream: the workbook globals, then one substream per sheet.
#include "engine/model/book_sink.h"
#include "engine/model/bytes.h"

namespace tavrin::engine::biff {

// biff8Hint: the version to assume when the first BOF names none that is known (the stream's name says it).
void ReadWorkbookStream(ByteView stream, bool biff8Hint, BookSink& sink);

}  // namespace tavrin::engine::biff
