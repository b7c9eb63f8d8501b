#include "xlsx_reader.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/opc/workbook_package.h"
#include "engine/xml/xml_parse.h"
#include "engine/xml/xml_stream.h"
#include "engine/zip/zip_archive.h"
#include "late_strings.h"
#include "ooxml_text.h"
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
  WorkbookInfo Take() { return std::move(info_); }

 private:
  WorkbookInfo info_;
  int depth_ = 0;
  bool inSheets_ = false;
  bool inViews_ = false;
  bool viewSeen_ = false;
};

// A table of indices costs four bytes an item; past this many the table is read before the sheets, as it always was.
constexpr uint64_t kMaxStatedItems = uint64_t{1} << 24;

// The count of items a shared-string table states in its root tag (uniqueCount), from the part's first bytes.
// Bounded, since it sizes a table of indices: a count past the bound, or none, reads the table before the sheets.
std::optional<uint32_t> StatedItemCount(std::string_view head, uint64_t partSize) {
  size_t at = 0;
  while ((at = head.find('<', at)) != std::string_view::npos && at + 1 < head.size() &&
         (head[at + 1] == '?' || head[at + 1] == '!'))
    ++at;
  if (at == std::string_view::npos) return std::nullopt;
  const size_t end = head.find('>', at);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view root = head.substr(at, end - at);
  constexpr std::string_view kName = "uniqueCount=";
  for (size_t name = root.find(kName); name != std::string_view::npos; name = root.find(kName, name + 1)) {
    const char before = root[name - 1];
    if (before != ' ' && before != '\t' && before != '\r' && before != '\n') continue;
    size_t digit = name + kName.size();
    if (digit >= root.size() || (root[digit] != '"' && root[digit] != '\'')) return std::nullopt;
    const char quote = root[digit++];
    uint64_t count = 0;
    const uint64_t bound = std::min<uint64_t>(kMaxStatedItems, partSize / 5);  // an item takes "<si/>" at least
    for (; digit < root.size() && root[digit] >= '0' && root[digit] <= '9'; ++digit) {
      count = count * 10 + static_cast<uint64_t>(root[digit] - '0');
      if (count > bound) return std::nullopt;
    }
    if (digit >= root.size() || root[digit] != quote || digit == name + kName.size() + 1) return std::nullopt;
    return static_cast<uint32_t>(count);
  }
  return std::nullopt;
}

// The stated count of the shared strings when they are worth reading beside the first sheet: both parts large
// enough to be read in pieces, and a count stated.
std::optional<uint32_t> CountToReadBeside(const ZipArchive& zip, const WorkbookPackage& package, const GridPart& first,
                                          const XlsxPieceOptions& options) {
  if (package.StringsPart().empty() || UsableCpus() < 2) return std::nullopt;
  const std::optional<uint64_t> stringsSize = zip.StatedSize(package.StringsPart());
  const std::optional<uint64_t> sheetSize = zip.StatedSize(first.part);
  if (!stringsSize || !sheetSize || *stringsSize < options.strings.from || *sheetSize < options.sheets.from)
    return std::nullopt;
  return StatedItemCount(zip.Head(package.StringsPart(), 4096), *stringsSize);
}

// Reads the shared strings on a thread of their own while the first sheet is read in pieces beside them (see
// late_strings.h). Returns the strings and whether the first sheet is in; when it is not, or the table stated
// fewer items than it has, the caller reads the sheet again (the cells already written are written again).
// nullopt, with nothing read, when the thread cannot be started: the caller reads one part after the other.
struct BesideResult {
  SharedStrings strings;
  bool firstSheetRead = false;
};

std::optional<BesideResult> ReadStringsBesideFirstSheet(const ZipArchive& zip, const std::string& stringsPart,
                                                        uint32_t stated, const GridPart& first, BookSink& sink,
                                                        const std::string& stylesPart, DateStyles& styles,
                                                        bool date1904, bool formulas, const XlsxPieceOptions& options) {
  LateStrings late;
  bool stringsRead = false;
  std::exception_ptr stringsError;
  const ZipArchive second(zip, ZipArchive::SecondReader{});  // libzip reads an archive on one thread at a time
  std::thread reader;
  try {
    reader = std::thread([&] {
      try {
        stringsRead = ReadSharedStringsBeside(second, stringsPart, sink, late, options.strings);
      } catch (...) {
        stringsError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return std::nullopt;  // no memory for its stack, or the process at its limit of threads
  }
  bool sheetRead = false;
  std::exception_ptr stylesError, sheetError;
  try {
    if (!stylesPart.empty()) styles = DateStyles::Read(zip, stylesPart);
    {
      std::lock_guard book(late.mutex);
      styles.AddFormatsTo(sink);
    }
  } catch (...) {
    stylesError = std::current_exception();
  }
  if (!stylesError) {
    try {
      SharedStrings indices(stated);
      for (uint32_t i = 0; i < stated; ++i) indices[i] = i;
      sheetRead = ReadSheetPartBeside(
          zip, first.part, SheetContext{sink, first.sheet, indices, styles, date1904, formulas}, late, options.sheets);
    } catch (...) {
      sheetError = std::current_exception();
    }
  }
  reader.join();
  // The errors as the reads one after the other give them: the table's, then the styles', then the sheet's.
  if (stringsError) std::rethrow_exception(stringsError);
  BesideResult result;
  result.strings = stringsRead ? std::move(late.ids) : ReadSharedStrings(zip, stringsPart, sink);
  if (stylesError) std::rethrow_exception(stylesError);
  // A table read whole has other ids, and the indices past a count stated too low were dropped: the sheet is read
  // again, and whatever went wrong in it the first time is found again if it is the sheet's own.
  if (!stringsRead || result.strings.size() > stated) return result;
  if (sheetError) std::rethrow_exception(sheetError);
  result.firstSheetRead = sheetRead;
  return result;
}

}  // namespace

void ReadXlsx(ByteView file, BookSink& sink, const Limits& limits) {
  ZipArchive zip(file, limits);
  ReadXlsxArchive(zip, FindWorkbookPart(zip, "xl/workbook.xml"), sink);
}

void ReadXlsxArchive(const ZipArchive& zip, const std::string& workbookPart, BookSink& sink) {
  ReadXlsxArchive(zip, workbookPart, sink, XlsxPieceOptions{});
}

void ReadXlsxArchive(const ZipArchive& zip, const std::string& workbookPart, BookSink& sink,
                     const XlsxPieceOptions& options) {
  const WorkbookPackage package(zip, ".xml", workbookPart);

  const WorkbookInfo info = ParseXml<WorkbookHandler>([&](const auto& feed) { zip.Stream(workbookPart, feed); },
                                                      [](WorkbookHandler& h) { return h.Take(); });
  if (info.sheets.empty()) throw ReadError("the workbook has no sheets");

  sink.SetRowCount(1048576);
  sink.SetColumnCount(16384);
  sink.SetDate1904(info.date1904);

  const std::vector<GridPart> grids = package.AddSheets(info.sheets, sink);
  // AddSheets adds every listed sheet in order, so the sink's indexes are those of the list.
  if (static_cast<size_t>(info.activeTab) < info.sheets.size()) sink.SetActiveSheet(info.activeTab);

  // Only a book read to be shown keeps formulas; a search's reads no <f> text.
  const bool formulas = sink.KeepsFormulas();

  SharedStrings strings;
  DateStyles styles;
  size_t next = 0;  // the first grid still to read
  const std::optional<uint32_t> stated =
      grids.empty() ? std::nullopt : CountToReadBeside(zip, package, grids[0], options);
  std::optional<BesideResult> beside;
  if (stated) {
    beside = ReadStringsBesideFirstSheet(zip, package.StringsPart(), *stated, grids[0], sink, package.StylesPart(),
                                         styles, info.date1904, formulas, options);
  }
  if (beside) {
    strings = std::move(beside->strings);
    if (beside->firstSheetRead) next = 1;
  } else {
    if (!package.StringsPart().empty())
      strings = ReadSharedStringsInPieces(zip, package.StringsPart(), sink, options.strings);
    if (!package.StylesPart().empty()) styles = DateStyles::Read(zip, package.StylesPart());
    styles.AddFormatsTo(sink);
  }

  for (size_t i = next; i < grids.size(); ++i) {
    const GridPart& g = grids[i];
    ReadSheetPartInPieces(zip, g.part, SheetContext{sink, g.sheet, strings, styles, info.date1904, formulas},
                          options.sheets);
  }
}

}  // namespace tavrin::engine
