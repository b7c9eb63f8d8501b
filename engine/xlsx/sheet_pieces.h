#pragma once
// A large worksheet part read on several threads: the part is cut at row boundaries, each piece is parsed by its
// own expat parser behind a copy of the part's head, and the pieces' cells go into the model in order.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/limits.h"
#include "sheet_part.h"

namespace tavrin::engine {

struct PieceOptions {
  uint64_t from = uint64_t{32} << 20;  // parts smaller than this parse faster than they split
  // Bytes of XML per piece. The window of pieces on their way holds their cells until the model takes them, and at
  // the end of a large sheet that adds to the book's peak: a quarter of a megabyte reads as fast as a megabyte.
  size_t size = size_t{1} << 18;
  unsigned threads = 0;  // 0: as many as the machine has, up to 16
  unsigned Threads() const { return PieceThreads(threads); }
};

// Reads the part in pieces when it is large enough to gain from it, else as one; the cells that reach the model
// are the same either way.
void ReadSheetPartInPieces(const ZipArchive& zip, std::string_view part, const SheetContext& context,
                           const PieceOptions& options = PieceOptions{});

struct LateStrings;

// The same, in pieces whatever the part's size, beside the shared strings read into late (see late_strings.h); the
// context's strings map each index to itself. False when the part must be read again once the table is in: it
// could not be read in pieces, or the table's read gave up. Cells already written are then written again.
bool ReadSheetPartBeside(const ZipArchive& zip, std::string_view part, const SheetContext& context, LateStrings& late,
                         const PieceOptions& options = PieceOptions{});

}  // namespace tavrin::engine
