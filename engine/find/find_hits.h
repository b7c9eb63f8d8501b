#pragma once
// Every cell of a book that one find matches, sheet by sheet: a bit per cell of each column, so that the hits of a
// sheet whose every cell matches cost an eighth of a byte per cell, not a record each. Matched once per sheet, on a
// read-ahead worker or on all cores for a large sheet, so that walking from one hit to the next costs a lookup instead
// of a match of every cell between them, and the search that walks in order waits for no matching.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/find/find_matcher.h"
#include "engine/find/sheet_find.h"
#include "engine/model/book.h"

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
    std::vector<std::vector<uint64_t>> bits;  // by column: bit k set when the column's k-th cell matches
    // By column: the index of its first hit, or SIZE_MAX when it has none, so that a step passes over the columns
    // without a hit, and into one from its top, without looking at their cells.
    std::vector<size_t> first;
    // The hit given last, as its column and its index in that column: the next step starts after it.
    int32_t lastColumn = 0;
    size_t lastIndex = 0;
    // The hits from warmFrom on (in find order, as column and index) were fetched ahead; the next batch is fetched
    // once the walk reaches warmAgain, or goes back before warmFrom.
    std::pair<int32_t, size_t> warmFrom{0, 0}, warmAgain{0, 0};
  };
  void Match(size_t sheet, unsigned threads);
  // Matches each of the book's strings once (a text shared by many cells is matched once), on up to `threads`
  // threads: only the strings that hold one of the matcher's needles are matched in full, and those are found by
  // looking through the strings stored side by side as one text.
  void MatchStrings(unsigned threads);
  void MatchStringRange(const FindMatcher& matcher, uint32_t from, uint32_t to);
  // Asks the memory for the cells and texts of the hits that follow (column, index) in find order, when they were
  // not asked for yet: the book was read on another core, and a search that waited for each in turn would spend
  // most of its time waiting.
  void WarmAhead(SheetList& list, const std::vector<Column>& columns, int32_t column, size_t index) const;
  // The first hit of `rect` from (fromColumn, fromRow) on in find order, up to (lastColumn, lastRow) inclusive; its
  // column and index, or false.
  bool FirstIn(const SheetList& list, const std::vector<Column>& columns, const CellRect& rect, int32_t fromColumn,
               int32_t fromRow, int32_t lastColumn, int32_t lastRow, int32_t& column, size_t& index) const;

  std::shared_ptr<const Book> book_;
  xl::FindArgs args_;
  std::vector<SheetList> sheets_;
  bool stringsMatched_ = false;
  std::vector<uint64_t> stringHits_;  // bit k set when the book's k-th string matches
};

// Whether two finds match the same cells.
bool SameFind(const xl::FindArgs& a, const xl::FindArgs& b);

}  // namespace tavrin::engine
