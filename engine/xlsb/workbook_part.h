#pragma once
// The workbook part (workbook.bin): the sheets in tab order with their relationship ids, and the date system.
#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine/opc/workbook_package.h"
#include "engine/zip/zip_archive.h"
#include "xlsb_formulas.h"

namespace tavrin::engine {

struct XlsbWorkbook {
  std::vector<ListedSheet> sheets;
  bool date1904 = false;
};

// Throws ReadError when the part is damaged or lists more than maxSheets sheets. links, for a book that keeps
// formulas: given the sheet names, the link table and the defined names that formulas name.
XlsbWorkbook ReadXlsbWorkbook(const ZipArchive& zip, std::string_view part, uint32_t maxSheets,
                              XlsbLinks* links = nullptr);

}  // namespace tavrin::engine
