#include "xlsx_reader.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/xml/xml_stream.h"
#include "engine/zip/zip_archive.h"
#include "ooxml_text.h"
#include "engine/opc/package_rels.h"
#include "shared_strings_part.h"
#include "sheet_pieces.h"
#include "styles_part.h"

namespace tavrin::engine {

namespace {

// Relationship and workbook parts are small; a larger one is no workbook's.
constexpr size_t kMaxRelsBytes = size_t{16} << 20;
constexpr char kDefaultWorkbook[] = "xl/workbook.xml";

struct SheetEntry {
  Text name;
  std::string relId;
};

struct WorkbookInfo {
  std::vector<SheetEntry> sheets;
  bool date1904 = false;
};

class WorkbookHandler final : public XmlHandler {
 public:
  explicit WorkbookHandler(WorkbookInfo& info) : info_(info) {}
  void StartElement(const XmlName& name, const char** attrs) override {
    ++depth_;
    if (depth_ == 2) {
      inSheets_ = name.local == "sheets";
      if (name.local == "workbookPr") {
        const char* d = XmlStream::Attr(attrs, "date1904");
        info_.date1904 = d != nullptr && (std::string_view(d) == "1" || std::string_view(d) == "true");
      }
    } else if (depth_ == 3 && inSheets_ && name.local == "sheet") {
      SheetEntry entry;
      if (const char* n = XmlStream::Attr(attrs, "name")) AppendUtf8(entry.name, n);
      // r:id is in the transitional or the strict relationships namespace; no plain attribute is named id.
      for (const char** a = attrs; a[0] != nullptr; a += 2) {
        const XmlName an = XmlStream::Split(a[0]);
        if (an.local == "id" && !an.uri.empty()) entry.relId = a[1];
      }
      if (entry.name.empty()) entry.name = FromUtf8("Sheet" + std::to_string(info_.sheets.size() + 1));
      info_.sheets.push_back(std::move(entry));
    }
  }
  void EndElement(const XmlName&) override {
    if (depth_ == 2) inSheets_ = false;
    --depth_;
  }

 private:
  WorkbookInfo& info_;
  int depth_ = 0;
  bool inSheets_ = false;
};

struct Target {
  std::string kind;  // RelationshipKind of its type
  std::string part;
};

// The workbook part named by the package relationships, or xl/workbook.xml when they are missing or name no part.
// Relationships that are there but damaged or no XML are refused: they are the package's own index, and a file
// whose index is garbage is not known to be a workbook at all.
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
// every writer puts them, which is how such a file is still read.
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

}  // namespace

void ReadXlsx(ByteView file, BookSink& sink, const Limits& limits) {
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
    // Without the workbook's relationships the parts can only be where the usual writers put them.
    stringsPart = "xl/sharedStrings.xml";
    stylesPart = "xl/styles.xml";
  }

  WorkbookInfo info;
  {
    WorkbookHandler handler(info);
    XmlStream stream(handler);
    zip.Stream(workbookPart, [&](const char* data, size_t size) { stream.Feed(data, size); });
    stream.Finish();
  }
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
    const SheetEntry& s = info.sheets[i];
    const auto t = targets.find(s.relId);
    SheetKind kind = SheetKind::Worksheet;
    std::string part;
    if (t != targets.end()) {
      kind = KindOf(t->second.kind);
      part = t->second.part;
    } else if (!rels) {
      part = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
    }
    const int32_t index = sink.AddSheet(s.name, kind);
    // Only worksheets are searched; a worksheet whose part is absent shows as an empty sheet.
    if (kind == SheetKind::Worksheet && !part.empty() && zip.Find(part)) grids.push_back({index, part});
  }

  SharedStrings strings;
  if (!stringsPart.empty() && zip.Find(stringsPart)) strings = ReadSharedStrings(zip, stringsPart, sink);
  DateStyles styles;
  if (!stylesPart.empty() && zip.Find(stylesPart)) styles = DateStyles::Read(zip, stylesPart);

  for (const Planned& g : grids) {
    ReadSheetPartInPieces(zip, g.part, SheetContext{sink, g.index, strings, styles, info.date1904});
  }
}

}  // namespace tavrin::engine
