#pragma once
// Every cell of a book that one find matches, sheet by sheet in find order (by columns, left to right, then top to
// bottom). Matched once per sheet, on a read-ahead worker or on all cores for a large sheet, so that walking from one
// hit to the next costs a lookup instead of a match of every cell between them, and the search that walks in order
// waits for no matching.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/find_matcher.h"
#include "engine/model/book.h"
#include "engine/sheet_find.h"

namespace tavrin::engine {

class FindHits {
 public:
  // Nothing is matched until asked for.
  FindHits(std::shared_ptr<const Book> book, const xl::FindArgs& args);

  const xl::FindArgs& args() const { return args_; }
  const Book* book() const { return book_.get(); }

  // Matches every worksheet now, on this thread (a read-ahead worker has the time).
  void MatchAll();

  // The first matching cell of `rect` after `after` in find order, wrapping round so that `after` itself comes
  // last; nullopt when none matches. The same cell as FindInSheet gives for this find. Matches the sheet first if
  // it was not yet, on up to `threads` threads when it is large. Not to be called from two threads at once.
  // `cell`, when given, is set to the cell found, which the book holds.
  std::optional<CellPos> Next(int32_t sheet, const CellRect& rect, CellPos after, unsigned threads,
                              const Cell** cell = nullptr);

  // The bytes the lists hold.
  uint64_t Footprint() const;

 private:
  struct SheetList {
    bool matched = false;
    std::vector<CellPos> cells;  // sorted by (column, row)
    std::vector<const Cell*> found;  // the book's cell of each
    size_t last = SIZE_MAX;      // where the hit given last stands in cells: the next step starts after it
  };
  void Match(size_t sheet, unsigned threads);
  // The first hit of `rect` at or after `from` in find order, before or at `last` (inclusive), else nullopt.
  std::optional<CellPos> FirstIn(const std::vector<CellPos>& cells, const CellRect& rect, CellPos from,
                                 CellPos last) const;

  std::shared_ptr<const Book> book_;
  xl::FindArgs args_;
  std::vector<SheetList> sheets_;
};

// Whether two finds match the same cells.
bool SameFind(const xl::FindArgs& a, const xl::FindArgs& b);

}  // namespace tavrin::engine
