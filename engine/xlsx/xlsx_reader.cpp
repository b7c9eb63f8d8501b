#include "xlsx_reader.h"

#include <string>
#include <vector>

#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_stream.h"
#include "engine/zip/zip_archive.h"
#include "ooxml_text.h"
#include "engine/opc/workbook_package.h"
#include "shared_strings_part.h"
#include "sheet_pieces.h"
#include "strings_pieces.h"
#include "styles_part.h"

namespace tavrin::engine {

namespace {

struct WorkbookInfo {
  std::vector<ListedSheet> sheets;
  bool date1904 = false;
  int activeTab = 0;  // the first workbookView's activeTab: an index into sheets
};

class WorkbookHandler final : public XmlHandler {
 public:
  explicit WorkbookHandler(WorkbookInfo& info) : info_(info) {}
  void StartElement(const XmlName& name, const char** attrs) override {
    ++depth_;
    if (depth_ == 2) {
      inSheets_ = name.local == "sheets";
      inViews_ = name.local == "bookViews";
      if (name.local == "workbookPr") {
        const char* d = XmlStream::Attr(attrs, "date1904");
        info_.date1904 = d != nullptr && (std::string_view(d) == "1" || std::string_view(d) == "true");
      }
    } else if (depth_ == 3 && inSheets_ && name.local == "sheet") {
      ListedSheet entry;
      if (const char* n = XmlStream::Attr(attrs, "name")) AppendUtf8(entry.name, n);
      // r:id is in the transitional or the strict relationships namespace; no plain attribute is named id.
      for (const char** a = attrs; a[0] != nullptr; a += 2) {
        const XmlName an = XmlStream::Split(a[0]);
        if (an.local == "id" && !an.uri.empty()) entry.relId = a[1];
      }
      if (entry.name.empty()) entry.name = FromUtf8("Sheet" + std::to_string(info_.sheets.size() + 1));
      info_.sheets.push_back(std::move(entry));
    } else if (depth_ == 3 && inViews_ && name.local == "workbookView" && !viewSeen_) {
      viewSeen_ = true;
      if (const char* a = XmlStream::Attr(attrs, "activeTab")) {
        const std::string_view v(a);
        int n = 0;
        for (char c : v) {
          if (c < '0' || c > '9' || n > 100000) return;
          n = n * 10 + (c - '0');
        }
        if (!v.empty()) info_.activeTab = n;
      }
    }
  }
  void EndElement(const XmlName&) override {
    if (depth_ == 2) inSheets_ = inViews_ = false;
    --depth_;
  }

 private:
  WorkbookInfo& info_;
  int depth_ = 0;
  bool inSheets_ = false;
  bool inViews_ = false;
  bool viewSeen_ = false;
};





}  // namespace

void ReadXlsx(ByteView file, BookSink& sink, const Limits& limits) {
  ZipArchive zip(file, limits);
  ReadXlsxArchive(zip, FindWorkbookPart(zip, "xl/workbook.xml"), sink);
}

void ReadXlsxArchive(const ZipArchive& zip, const std::string& workbookPart, BookSink& sink) {
  const WorkbookPackage package(zip, ".xml", workbookPart);

  WorkbookInfo info;
  bool scanned = false;
  if (XmlScannerEnabled()) {
    WorkbookHandler handler(info);
    XmlScanner scanner(handler);
    bool ok = true;
    zip.Stream(workbookPart, [&](const char* data, size_t size) {
      if (ok) ok = scanner.Feed(data, size);
    });
    scanned = ok && scanner.Finish();
    if (!scanned) info = WorkbookInfo{};
  }
  if (!scanned) {
    WorkbookHandler handler(info);
    XmlStream stream(handler);
    zip.Stream(workbookPart, [&](const char* data, size_t size) { stream.Feed(data, size); });
    stream.Finish();
  }
  if (info.sheets.empty()) throw ReadError("the workbook has no sheets");

  sink.SetRowCount(1048576);
  sink.SetColumnCount(16384);
  sink.SetDate1904(info.date1904);

  const std::vector<GridPart> grids = package.AddSheets(info.sheets, sink);
  // AddSheets adds every listed sheet in order, so the sink's indexes are those of the list.
  if (static_cast<size_t>(info.activeTab) < info.sheets.size()) sink.SetActiveSheet(info.activeTab);

  SharedStrings strings;
  if (!package.StringsPart().empty()) strings = ReadSharedStringsInPieces(zip, package.StringsPart(), sink);
  DateStyles styles;
  if (!package.StylesPart().empty()) styles = DateStyles::Read(zip, package.StylesPart());
  styles.AddFormatsTo(sink);

  for (const GridPart& g : grids) {
    ReadSheetPartInPieces(zip, g.part, SheetContext{sink, g.sheet, strings, styles, info.date1904});
  }
}

}  // namespace tavrin::engine
