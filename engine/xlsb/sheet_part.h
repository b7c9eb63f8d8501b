#pragma once
// One worksheet part (sheet*.bin): the cell records of its sheet data, with the cached values of formulas.
#include <cstdint>
#include <string_view>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"
#include "strings_part.h"
#include "styles_part.h"
#include "xlsb_formulas.h"

namespace tavrin::engine {

struct XlsbSheetContext {
  BookSink& sink;
  int32_t sheet;
  const XlsbStrings& strings;
  const XlsbDateStyles& styles;
  const XlsbLinks* links = nullptr;  // for a sink that keeps formulas: what the workbook tells their tokens
};

// Streams the part's cells into the sink. Throws ReadError when the part is damaged.
void ReadXlsbSheet(const ZipArchive& zip, std::string_view part, const XlsbSheetContext& context);

}  // namespace tavrin::engine
