#pragma once
// XML files that hold a workbook: the XML Spreadsheet 2003 format (often saved under an .xls name), and the flat
// OpenDocument spreadsheet (.fods), which it hands to the ODS reader's content parser.
#include "base/bytes.h"
#include "base/limits.h"
#include "engine/model/book_sink.h"

namespace tavrin::engine {

// Throws ReadError for XML of any other kind, or damaged XML.
void ReadXmlSpreadsheet(ByteView file, BookSink& sink, const Limits& limits);

}  // namespace tavrin::engine
