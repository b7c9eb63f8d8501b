#include "sheet_pieces.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/limits.h"
#include "engine/model/cell_batch.h"
#include "late_strings.h"
#include "piece_buffers.h"
#include "piece_pipeline.h"

namespace tavrin::engine {

namespace {

constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kMaxRow = size_t{64} << 20;
// The part cannot be cut safely or a piece failed: read it whole, which also gives the exact error if any.
struct ReadWhole {};

// Comments, CDATA and processing instructions could hold a "<row" that is no tag: a part with any of them among
// its rows is read whole. Looks for the rare "!" and "?" rather than for every "<".
bool HoldsMarkupThatMayHideARow(std::string_view rows) {
  for (const char mark : {'!', '?'}) {
    for (size_t at = rows.find(mark, 1); at != std::string_view::npos; at = rows.find(mark, at + 1)) {
      if (rows[at - 1] == '<') return true;
    }
  }
  return false;
}

// One piece on its way: its XML, and once parsed its cells.
struct Piece {
  std::string xml;
  size_t rowsFrom = 0;  // where the rows start, after the copy of the part's head
  CellBatch cells;
  void Clear() { cells.Clear(); }
};

// False when the piece must be read whole: it may hide a row, it does not parse, or its rows are numbered by
// position, which only the whole part knows.
bool ParsePiece(Piece& piece, const SheetContext& context) {
  const SheetContext local{piece.cells,    context.sheet,    context.strings,
                           context.styles, context.date1904, context.formulas};
  return !HoldsMarkupThatMayHideARow(std::string_view(piece.xml).substr(piece.rowsFrom)) &&
         ParseSheetPiece(piece.xml, local);
}

// The sheet read beside its string table: waits until the strings the cells name are in the pool (all of the table
// when the cells hold strings of their own, whose ids come after the table's), then writes the cells. False when
// the table's read gave up, or the reading of the sheet is being abandoned.
bool ReplayBesideTheStrings(const CellBatch& cells, const SheetContext& context, LateStrings& late,
                            const bool& abandoned) {
  std::unique_lock book(late.mutex);
  const uint32_t below = cells.SinkIdsBelow();
  const bool own = cells.HoldsOwnStrings();
  const size_t stated = context.strings.size();  // the table of indices
  late.grown.wait(book, [&] {
    return late.failed || late.done || abandoned || late.ids.size() > stated || (!own && late.ids.size() >= below);
  });
  // More items than stated: the indices past the count were dropped, and the sheet is read again; before its own
  // strings reach the pool, so that they are not added twice.
  if (late.failed || abandoned || late.ids.size() > stated) return false;
  cells.ReplayInto(context.sink, &late.ids);
  return true;
}

// The head of the part up to and including the <sheetData> start tag, and the tag's prefix ("x:" or "").
struct Head {
  size_t end = 0;
  std::string prefix;
};

std::optional<Head> FindHead(std::string_view xml) {
  for (size_t at = xml.find("sheetData"); at != std::string_view::npos; at = xml.find("sheetData", at + 1)) {
    // The name of a start tag: "<sheetData" or "<p:sheetData".
    size_t lt = at;
    while (lt > 0 && xml[lt - 1] != '<' && xml[lt - 1] != '>' && xml[lt - 1] != ' ' && at - lt < 32) --lt;
    if (lt == 0 || xml[lt - 1] != '<') continue;
    const std::string_view name = xml.substr(lt, at - lt);
    if (!name.empty() && name.back() != ':') continue;
    const size_t gt = xml.find('>', at);
    if (gt == std::string_view::npos) return std::nullopt;
    if (xml[gt - 1] == '/') throw ReadWhole{};  // <sheetData/>: nothing to cut
    return Head{gt + 1, std::string(name)};
  }
  return std::nullopt;
}

void ReadInPieces(const ZipArchive& zip, std::string_view part, const SheetContext& context, size_t pieceSize,
                  unsigned threads, LateStrings* late) {
  std::string head;
  std::string closer;
  LastTagFinder lastRow;
  // The piece being gathered: always a copy of the part's head followed by the rows inflated since the last cut,
  // so that a cut hands it over whole and starts the next with the head and the unfinished row.
  PieceBuffers buffers(pieceSize);
  std::string pending = buffers.Take();
  bool haveHead = false;
  bool tail = false;       // after the last cut that could be made the rest is one piece
  bool abandoned = false;  // under late's lock: the read is being torn down
  PiecePipeline<Piece> pipeline(
      threads, buffers, [&](Piece& piece) { return ParsePiece(piece, context); },
      [&](Piece& piece) {
        if (!late) {
          piece.cells.ReplayInto(context.sink);
          return true;
        }
        return ReplayBesideTheStrings(piece.cells, context, *late, abandoned);
      });
  // Torn down before the pipeline, whose replayer may wait for strings that are no longer wanted.
  struct Abandon {
    LateStrings* late;
    bool& abandoned;
    ~Abandon() {
      if (!late) return;
      {
        std::lock_guard book(late->mutex);
        abandoned = true;
      }
      late->grown.notify_all();
    }
  } abandon{late, abandoned};
  auto add = [&](std::string xml) {
    const size_t rowsFrom = head.size();
    if (!pipeline.Add([&](Piece& piece) {
          piece.xml = std::move(xml);
          piece.rowsFrom = rowsFrom;
        }))
      throw ReadWhole{};
  };

  zip.Stream(part, [&](const char* data, size_t size) {
    pending.append(data, size);
    if (!haveHead) {
      const std::optional<Head> found = FindHead(pending);
      if (!found) {
        if (pending.size() > kMaxHead) throw ReadWhole{};
        return;
      }
      head = pending.substr(0, found->end);
      if (head.find("<!") != std::string::npos) throw ReadWhole{};  // a document type: leave it to the whole parse
      lastRow.SetTag("<" + found->prefix + "row");
      closer = "</" + found->prefix + "sheetData>";
      haveHead = true;
    }
    while (!tail && pending.size() >= head.size() + pieceSize) {
      const std::string_view rows = std::string_view(pending).substr(head.size());
      const size_t at = lastRow.Find(rows);
      if (at == std::string::npos) {
        if (rows.size() > kMaxRow) throw ReadWhole{};
        return;
      }
      add(buffers.Cut(pending, head.size(), at, closer));
      lastRow.Cut(pending.size() - head.size());
      // What stays may already hold the end of sheetData; keep cutting only while whole rows can follow.
      if (std::string_view(pending).substr(head.size()).find(closer) != std::string_view::npos) tail = true;
    }
  });
  if (!haveHead) throw ReadWhole{};
  buffers.Close();
  add(std::move(pending));
  if (!pipeline.Finish()) throw ReadWhole{};
}

}  // namespace

void ReadSheetPartInPieces(const ZipArchive& zip, std::string_view part, const SheetContext& context,
                           const PieceOptions& options) {
  const unsigned threads = options.Threads();
  const std::optional<uint64_t> size = zip.StatedSize(part);
  if (threads >= 2 && size && *size >= options.from) {
    try {
      ReadInPieces(zip, part, context, options.size, threads, nullptr);
      return;
    } catch (const ReadWhole&) {
      // Cells already put into the model are written again by the whole read, with the same values.
    }
  }
  ReadSheetPart(zip, part, context);
}

bool ReadSheetPartBeside(const ZipArchive& zip, std::string_view part, const SheetContext& context, LateStrings& late,
                         const PieceOptions& options) {
  const unsigned threads = options.Threads();
  try {
    ReadInPieces(zip, part, context, options.size, std::max(2u, threads), &late);
    return true;
  } catch (const ReadWhole&) {
    return false;
  }
}

}  // namespace tavrin::engine
