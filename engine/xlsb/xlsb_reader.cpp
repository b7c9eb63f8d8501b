#include "xlsb_reader.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/opc/workbook_package.h"
#include "engine/zip/zip_archive.h"
#include "sheet_part.h"
#include "strings_part.h"
#include "styles_part.h"
#include "workbook_part.h"

namespace tavrin::engine {

void ReadXlsb(ByteView file, BookSink& sink, const Limits& limits) {
  ZipArchive zip(file, limits);
  ReadXlsbArchive(zip, sink, limits);
}

void ReadXlsbArchive(const ZipArchive& zip, BookSink& sink, const Limits& limits) {
  const WorkbookPackage package(zip, ".bin");
  const std::string& workbookPart = package.WorkbookPart();

  // Only a book read to be shown reads its formulas, and what the workbook part tells them.
  std::optional<XlsbLinks> links;
  if (sink.KeepsFormulas()) links.emplace();
  const XlsbWorkbook info = ReadXlsbWorkbook(zip, workbookPart, limits.maxSheets, links ? &*links : nullptr);
  if (info.sheets.empty()) throw ReadError("the workbook has no sheets");

  sink.SetRowCount(1048576);
  sink.SetColumnCount(16384);
  sink.SetDate1904(info.date1904);

  const std::vector<GridPart> grids = package.AddSheets(info.sheets, sink);

  XlsbStrings strings;
  if (!package.StringsPart().empty()) strings = ReadXlsbStrings(zip, package.StringsPart(), sink, limits);
  XlsbDateStyles styles;
  if (!package.StylesPart().empty()) styles = XlsbDateStyles::Read(zip, package.StylesPart(), sink);

  for (const GridPart& g : grids)
    ReadXlsbSheet(zip, g.part, XlsbSheetContext{sink, g.sheet, strings, styles, links ? &*links : nullptr});
}

}  // namespace tavrin::engine
