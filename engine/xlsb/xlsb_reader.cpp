#include "xlsb_reader.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/opc/package_rels.h"
#include "engine/zip/zip_archive.h"
#include "sheet_part.h"
#include "strings_part.h"
#include "styles_part.h"
#include "workbook_part.h"

namespace tavrin::engine {

namespace {

// Relationship parts are small; a larger one is no workbook's.
constexpr size_t kMaxRelsBytes = size_t{16} << 20;
constexpr char kDefaultWorkbook[] = "xl/workbook.bin";

// The workbook part named by the package relationships, or xl/workbook.bin when they name none. Relationships that
// are there but damaged are refused: they are the package's own index.
std::string FindWorkbookPart(const ZipArchive& zip) {
  if (zip.Find("_rels/.rels")) {
    std::vector<Relationship> rels;
    try {
      rels = ParseRelationships(zip.ReadAll("_rels/.rels", kMaxRelsBytes));
    } catch (const ReadError& e) {
      throw ReadError(std::string("damaged package relationships: ") + e.what());
    }
    for (const Relationship& r : rels) {
      if (r.external || RelationshipKind(r.type) != "officeDocument") continue;
      const std::string part = ResolveTarget("", r.target);
      if (zip.Find(part)) return part;
    }
  }
  if (zip.Find(kDefaultWorkbook)) return kDefaultWorkbook;
  throw ReadError("the package holds no workbook part");
}

// The workbook's relationships, or nothing when they are missing or unreadable: then the parts can only be where
// the application puts them.
std::optional<std::vector<Relationship>> WorkbookRelationships(const ZipArchive& zip, const std::string& workbookPart) {
  const std::string relsPart = RelsPartOf(workbookPart);
  if (!zip.Find(relsPart)) return std::nullopt;
  try {
    return ParseRelationships(zip.ReadAll(relsPart, kMaxRelsBytes));
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

SheetKind KindOf(std::string_view relKind) {
  if (relKind == "chartsheet") return SheetKind::Chart;
  if (relKind == "dialogsheet") return SheetKind::Dialog;
  if (relKind == "xlMacrosheet" || relKind == "xlIntlMacrosheet" || relKind == "macrosheet") return SheetKind::Macro;
  return SheetKind::Worksheet;
}

struct Target {
  std::string kind;  // RelationshipKind of its type
  std::string part;
};

}  // namespace

void ReadXlsb(ByteView file, BookSink& sink, const Limits& limits) {
  ZipArchive zip(file, limits);
  const std::string workbookPart = FindWorkbookPart(zip);

  std::unordered_map<std::string, Target> targets;
  std::string stringsPart, stylesPart;
  const auto rels = WorkbookRelationships(zip, workbookPart);
  if (rels) {
    for (const Relationship& r : *rels) {
      if (r.external) continue;
      Target t{std::string(RelationshipKind(r.type)), ResolveTarget(workbookPart, r.target)};
      if (t.kind == "sharedStrings" && stringsPart.empty()) stringsPart = t.part;
      if (t.kind == "styles" && stylesPart.empty()) stylesPart = t.part;
      targets.emplace(r.id, std::move(t));
    }
  } else {
    stringsPart = "xl/sharedStrings.bin";
    stylesPart = "xl/styles.bin";
  }

  const XlsbWorkbook info = ReadXlsbWorkbook(zip, workbookPart, limits.maxSheets);
  if (info.sheets.empty()) throw ReadError("the workbook has no sheets");

  sink.SetRowCount(1048576);
  sink.SetColumnCount(16384);
  sink.SetDate1904(info.date1904);

  struct Planned {
    int32_t index;
    std::string part;
  };
  std::vector<Planned> grids;
  for (size_t i = 0; i < info.sheets.size(); ++i) {
    const XlsbSheetEntry& s = info.sheets[i];
    const auto t = targets.find(s.relId);
    SheetKind kind = SheetKind::Worksheet;
    std::string part;
    if (t != targets.end()) {
      kind = KindOf(t->second.kind);
      part = t->second.part;
    } else if (!rels) {
      part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".bin";
    }
    const int32_t index = sink.AddSheet(s.name, kind);
    // Only worksheets are searched; a worksheet whose part is absent shows as an empty sheet.
    if (kind == SheetKind::Worksheet && !part.empty() && zip.Find(part)) grids.push_back({index, part});
  }

  XlsbStrings strings;
  if (!stringsPart.empty() && zip.Find(stringsPart)) strings = ReadXlsbStrings(zip, stringsPart, sink, limits);
  XlsbDateStyles styles;
  if (!stylesPart.empty() && zip.Find(stylesPart)) styles = XlsbDateStyles::Read(zip, stylesPart);

  for (const Planned& g : grids) ReadXlsbSheet(zip, g.part, XlsbSheetContext{sink, g.index, strings, styles});
}

}  // namespace tavrin::engine
