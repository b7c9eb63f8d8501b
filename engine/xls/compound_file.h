#pragma once
// The OLE2 compound-file container: which workbook stream it holds and that stream's bytes.
#include <cstdint>
#include <vector>

#include "engine/model/bytes.h"
#include "engine/model/limits.h"

namespace tavrin::engine::biff {

struct WorkbookStream {
  std::vector<uint8_t> bytes;
  bool namedWorkbook = false;  // "Workbook" (Excel 97 and later) rather than "Book" (Excel 5/95)
};

// Throws ReadError when the container cannot be opened, holds an encrypted OOXML package, or holds no workbook.
WorkbookStream ExtractWorkbookStream(ByteView file, const Limits& limits);

}  // namespace tavrin::engine::biff
