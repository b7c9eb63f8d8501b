#pragma once
// A worksheet part's cells, streamed from <sheetData> into the model without a tree of the sheet.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"
#include "shared_strings_part.h"
#include "styles_part.h"

namespace tavrin::engine {

struct SheetContext {
  BookSink& sink;
  int32_t sheet;  // the model's index of the sheet
  const SharedStrings& strings;
  const DateStyles& styles;
  bool date1904;
  bool formulas = false;  // the sink keeps formulas: the readers read the text of each <f>
};

// How the rows of a part were read, for tests: straight from the bytes by the scanner's direct reader, or through
// parser events (the scanner's or expat's).
struct SheetPaths {
  size_t rowsDirect = 0;
  size_t rowsByEvents = 0;
};

// Whether the scanner reads the rows of sheetData straight from the bytes where it can; off, every row goes
// through the events (to compare the two).
void SetSheetRowsDirect(bool on);
bool SheetRowsDirect();

// Streams a worksheet part (also the grid of a macro or dialog sheet); reading stops after </sheetData>. Throws
// ReadError when the part is missing or malformed.
void ReadSheetPart(const ZipArchive& zip, std::string_view part, const SheetContext& context);
// Parses a piece of a worksheet part: its head up to and including <sheetData>, whole rows, and an end tag of
// sheetData. False when a row had no number, which only the rows before the piece could give. Throws ReadError.
bool ParseSheetPiece(std::string_view xml, const SheetContext& context);
// The same from the part's bytes, for tests; fed to the parser in chunks of `chunk` bytes (0: at once).
void ParseSheetPart(std::string_view xml, const SheetContext& context, SheetPaths* paths = nullptr, size_t chunk = 0);

}  // namespace tavrin::engine
