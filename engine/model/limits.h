#pragma once
// Bounds that keep a hostile or broken file from exhausting memory or time.
#include <cstdint>

namespace tavrin::engine {

struct Limits {
  // An archive member may inflate to at most this many bytes...
  uint64_t maxInflatedMember = uint64_t{1} << 30;
  // ...and, once past inflatedRatioFloor bytes, to at most this multiple of its compressed size: sheets of long
  // repeated strings reach a ratio of 140 at 112 MiB, bombs go far beyond both.
  uint64_t inflatedRatioFloor = uint64_t{256} << 20;
  uint64_t maxInflateRatio = 100;
  // All members read from one archive together, so that many members each within the bounds cannot add up to
  // hours of inflating.
  uint64_t maxInflatedTotal = uint64_t{4} << 30;
  // Whole files larger than this are not read at all.
  uint64_t maxFileSize = uint64_t{2} << 30;
  // Cells of one workbook, all sheets together (about 16 bytes each in the store).
  uint64_t maxCells = uint64_t{200} << 20;
  // Characters of the string pool, all strings together.
  uint64_t maxStringChars = uint64_t{1} << 30;
  // Sheets of one workbook.
  uint32_t maxSheets = 65535;
};

}  // namespace tavrin::engine
