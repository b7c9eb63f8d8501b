#include "workbook_package.h"

#include <optional>
#include <vector>

#include "engine/opc/package_rels.h"

namespace tavrin::engine {

namespace {

// Any type not named here counts as a worksheet, even strings and styles, because the constructor
// classifies every internal relationship before a sheet asks for its id.
SheetKind KindOf(std::string_view relKind) {
  if (relKind == "chartsheet") return SheetKind::Chart;
  if (relKind == "dialogsheet") return SheetKind::Dialog;
  if (relKind == "xlMacrosheet" || relKind == "xlIntlMacrosheet" || relKind == "macrosheet") return SheetKind::Macro;
  return SheetKind::Worksheet;
}

// The workbook's relationships, or nothing when they are missing or unreadable: then the parts can only be where
// every writer puts them, which is how such a file is still read.
std::optional<std::vector<Relationship>> WorkbookRelationships(const ZipArchive& zip, const std::string& workbookPart) {
  const std::string relsPart = RelsPartOf(workbookPart);
  if (!zip.Find(relsPart)) return std::nullopt;
  try {
    return ParseRelationships(zip.ReadAll(relsPart, zip.GetLimits().maxRelationshipsPart));
  } catch (const ReadError&) {
    return std::nullopt;
  }
}

}  // namespace

std::string FindWorkbookPart(const ZipArchive& zip, const std::string& defaultPart) {
  if (zip.Find("_rels/.rels")) {
    std::vector<Relationship> rels;
    try {
      rels = ParseRelationships(zip.ReadAll("_rels/.rels", zip.GetLimits().maxRelationshipsPart));
    } catch (const ReadError& e) {
      throw ReadError(std::string("damaged package relationships: ") + e.what(), e.Kind());
    }
    for (const Relationship& r : rels) {
      if (r.external || RelationshipKind(r.type) != "officeDocument") continue;
      const std::string part = ResolveTarget("", r.target);
      if (zip.Find(part)) return part;
    }
  }
  if (zip.Find(defaultPart)) return defaultPart;
  throw ReadError("the package holds no workbook part", ReadFailure::NotWorkbook);
}

WorkbookPackage::WorkbookPackage(const ZipArchive& zip, std::string_view ext)
    : WorkbookPackage(zip, ext, FindWorkbookPart(zip, "xl/workbook" + std::string(ext))) {}

WorkbookPackage::WorkbookPackage(const ZipArchive& zip, std::string_view ext, std::string workbookPart)
    : zip_(zip), ext_(ext), workbook_(std::move(workbookPart)) {
  // Uses workbook_, since the parameter workbookPart has already been moved from.
  const auto rels = WorkbookRelationships(zip, workbook_);
  haveRelationships_ = rels.has_value();
  if (!rels) {
    strings_ = "xl/sharedStrings" + ext_;
    styles_ = "xl/styles" + ext_;
  } else {
    for (const Relationship& r : *rels) {
      if (r.external) continue;
      const std::string_view kind = RelationshipKind(r.type);
      const std::string part = ResolveTarget(workbook_, r.target);
      if (kind == "sharedStrings" && strings_.empty()) strings_ = part;
      if (kind == "styles" && styles_.empty()) styles_ = part;
      // When an id is repeated, emplace keeps the first entry, just as the empty() tests above
      // keep the first strings and styles part.
      sheets_.emplace(r.id, SheetPart{KindOf(kind), part});
    }
  }
  if (!strings_.empty() && !zip.Find(strings_)) strings_.clear();
  if (!styles_.empty() && !zip.Find(styles_)) styles_.clear();
}

WorkbookPackage::SheetPart WorkbookPackage::Sheet(const std::string& relId, size_t position) const {
  SheetPart sheet;
  if (const auto t = sheets_.find(relId); t != sheets_.end()) {
    sheet = t->second;
  } else if (!haveRelationships_) {
    // The path is guessed only when no relationships could be read: position 0 with ".xml" gives
    // "xl/worksheets/sheet1.xml". If they were read, an unknown id leaves the part empty.
    sheet.part = "xl/worksheets/sheet" + std::to_string(position + 1) + ext_;
  }
  // A worksheet whose part is absent shows as an empty sheet.
  if (!sheet.part.empty() && !zip_.Find(sheet.part)) sheet.part.clear();
  return sheet;
}

std::vector<GridPart> WorkbookPackage::AddSheets(const std::vector<ListedSheet>& listed, BookSink& sink) const {
  std::vector<GridPart> grids;
  for (size_t i = 0; i < listed.size(); ++i) {
    const auto [kind, part] = Sheet(listed[i].relId, i);
    // Chart, dialog and macro sheets are added too but give no GridPart, so a grid must carry the
    // sink's index and not its place in the returned list.
    const int32_t index = sink.AddSheet(listed[i].name, kind);
    if (kind == SheetKind::Worksheet && !part.empty()) grids.push_back({index, part});
  }
  return grids;
}

}  // namespace tavrin::engine
