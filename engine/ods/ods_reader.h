#pragma once
// OpenDocument spreadsheets (.ods, and the same files under an .xls name): the worksheets of content.xml.
#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

class ZipArchive;

// Throws ReadError for an encrypted package, a package without a spreadsheet body, or damaged XML.
void ReadOds(ByteView file, BookSink& sink, const Limits& limits);
// The same from an archive already open (on the same limits).
void ReadOdsArchive(const ZipArchive& zip, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
