#pragma once
// A BIFF5/7 or BIFF8 workbook stream: the workbook globals, then one substream per sheet.
#include "base/bytes.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine::biff {

// biff8Hint: the version to assume when the first BOF names none that is known (the stream's name says it).
// decrypted: the stream's FILEPASS has been dealt with; without it FILEPASS refuses the workbook.
void ReadWorkbookStream(ByteView stream, bool biff8Hint, BookSink& sink, bool decrypted = false);

}  // namespace tavrin::engine::biff
