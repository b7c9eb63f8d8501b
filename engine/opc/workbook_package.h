#pragma once
// Where an OOXML-family workbook package (.xlsx, .xlsb) keeps its parts: found through its relationships, with the
// places every writer uses as the fallback for a package whose relationships are missing or unreadable.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/book_sink.h"
#include "engine/zip/zip_archive.h"

namespace tavrin::engine {

// A sheet as the workbook part lists it, in tab order.
struct ListedSheet {
  Text name;
  std::string relId;  // empty when the entry names none
};

// A worksheet whose cells are to be read: the model's sheet index and the part that holds its cells.
struct GridPart {
  int32_t sheet;
  std::string part;
};

class WorkbookPackage {
 public:
  // ext is the parts' extension, ".xml" or ".bin". Throws ReadError when the package names no workbook part, or
  // when its own relationships part is damaged: it is the package's index, and a file whose index is garbage is not
  // known to be a workbook at all.
  WorkbookPackage(const ZipArchive& zip, std::string_view ext);
  // The same with the workbook part already found by FindWorkbookPart, so that the package relationships are not
  // read again.
  WorkbookPackage(const ZipArchive& zip, std::string_view ext, std::string workbookPart);

  const std::string& WorkbookPart() const { return workbook_; }
  // "" when the package has none.
  const std::string& StringsPart() const { return strings_; }
  const std::string& StylesPart() const { return styles_; }

  struct SheetPart {
    SheetKind kind = SheetKind::Worksheet;
    std::string part;  // "" when the sheet has none
  };
  // The sheet that the workbook lists at `position` (0-based) with relationship id relId.
  SheetPart Sheet(const std::string& relId, size_t position) const;

  // Adds the listed sheets to the sink in tab order, each with its kind, and gives the worksheets whose cells are
  // to be read; a worksheet without a part shows as an empty sheet.
  std::vector<GridPart> AddSheets(const std::vector<ListedSheet>& listed, BookSink& sink) const;

 private:
  const ZipArchive& zip_;
  std::string ext_;
  std::string workbook_, strings_, styles_;
  bool haveRelationships_ = false;
  std::unordered_map<std::string, SheetPart> sheets_;  // by relationship id
};

// The workbook part that the package relationships name, or defaultPart when they name none that exists. Throws
// ReadError for a damaged relationships part, or when neither part exists.
std::string FindWorkbookPart(const ZipArchive& zip, const std::string& defaultPart);

}  // namespace tavrin::engine
