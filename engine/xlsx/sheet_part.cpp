#include "sheet_part.h"

#include <atomic>

#include "cell_writer.h"
#include "engine/xml/xml_parse.h"
#include "sheet_events.h"
#include "sheet_rows.h"

namespace tavrin::engine {

namespace {

std::atomic<bool> gRowsDirect{true};

// The cell writer, made before the two readers that share it.
struct SheetCells {
  explicit SheetCells(const SheetContext& context) : cells(context) {}
  CellWriter cells;
};

// A worksheet's cells, read either from the events of a parser (expat or the scanner) or straight from the bytes
// of <sheetData> for the shapes writers produce; both write them through the one cell writer.
class SheetHandler final : private SheetCells, public SheetRows, public SheetEvents {
 public:
  SheetHandler(const SheetContext& context, bool direct, SheetPaths* paths)
      : SheetCells(context),
        SheetRows(cells, paths),
        SheetEvents(cells, direct ? static_cast<SheetRows*>(this) : nullptr, paths) {}

  bool RowsNumberedByPosition() const { return cells.RowsNumberedByPosition(); }
};

// False when a row had no number.
bool ParsePiece(std::string_view xml, const SheetContext& context, SheetPaths* paths, size_t chunk) {
  return ParseXml<SheetHandler>(
      XmlBytes{xml, chunk}, [](const SheetHandler& h) { return !h.RowsNumberedByPosition(); }, context,
      SheetRowsDirect(), paths);
}

}  // namespace

void SetSheetRowsDirect(bool on) { gRowsDirect.store(on, std::memory_order_relaxed); }
bool SheetRowsDirect() { return gRowsDirect.load(std::memory_order_relaxed); }

// Reading stops at </sheetData>; the rest is only inflated, for the archive's check of the part's bytes at its end.
void ReadSheetPart(const ZipArchive& zip, std::string_view part, const SheetContext& context) {
  ParseXml<SheetHandler>([&](const auto& feed) { zip.Stream(part, feed); }, [](const SheetHandler&) {}, context,
                         SheetRowsDirect(), nullptr);
}

bool ParseSheetPiece(std::string_view xml, const SheetContext& context) { return ParsePiece(xml, context, nullptr, 0); }

void ParseSheetPart(std::string_view xml, const SheetContext& context, SheetPaths* paths, size_t chunk) {
  ParsePiece(xml, context, paths, chunk);
}

}  // namespace tavrin::engine
