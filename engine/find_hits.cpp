#include "find_hits.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace tavrin::engine {

namespace {

// A sheet of fewer cells is matched on the calling thread: starting threads would cost more than they save.
constexpr size_t kCellsForThreads = size_t{1} << 17;
// The cells of a column are matched in runs of this many, so that a sheet of few long columns spreads over all
// threads.
constexpr size_t kRunCells = size_t{1} << 15;

bool Before(const CellPos& a, const CellPos& b) {
  return a.column != b.column ? a.column < b.column : a.row < b.row;
}

}  // namespace

bool SameFind(const xl::FindArgs& a, const xl::FindArgs& b) {
  return a.what == b.what && a.lookIn == b.lookIn && a.lookAt == b.lookAt && a.searchOrder == b.searchOrder &&
         a.searchDirection == b.searchDirection && a.matchCase == b.matchCase && a.matchByte == b.matchByte;
}

FindHits::FindHits(std::shared_ptr<const Book> book, const xl::FindArgs& args)
    : book_(std::move(book)), args_(args), sheets_(book_->Sheets().size()) {}

void FindHits::MatchAll() {
  for (size_t s = 0; s < sheets_.size(); ++s) {
    if (book_->Sheets()[s].kind == SheetKind::Worksheet) Match(s, 1);
  }
}

uint64_t FindHits::Footprint() const {
  uint64_t bytes = sheets_.size() * sizeof(SheetList);
  for (const SheetList& s : sheets_) bytes += s.cells.capacity() * sizeof(CellPos) + s.found.capacity() * sizeof(Cell*);
  return bytes;
}

void FindHits::Match(size_t sheet, unsigned threads) {
  SheetList& list = sheets_[sheet];
  if (list.matched) return;
  list.matched = true;
  const std::vector<Column>& columns = book_->Sheets()[sheet].columns;

  // The runs of cells in find order; each is matched on its own, and their hits joined in the same order.
  struct Run {
    int32_t column;
    size_t from, to;
    std::vector<uint32_t> at;  // the indices in the column of the cells that match
  };
  std::vector<Run> runs;
  size_t cells = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const size_t n = columns[c].size();
    cells += n;
    for (size_t from = 0; from < n; from += kRunCells) {
      runs.push_back(Run{static_cast<int32_t>(c + 1), from, std::min(n, from + kRunCells), {}});
    }
  }
  auto matchRuns = [&](std::atomic<size_t>& next) {
    // A matcher keeps buffers of its own, so each thread has one.
    const FindMatcher matcher(args_);
    for (size_t i = next.fetch_add(1); i < runs.size(); i = next.fetch_add(1)) {
      Run& run = runs[i];
      const Column& col = columns[static_cast<size_t>(run.column - 1)];
      for (size_t k = run.from; k < run.to; ++k) {
        if (CellMatches(*book_, col[k], matcher)) run.at.push_back(static_cast<uint32_t>(k));
      }
    }
  };
  std::atomic<size_t> next{0};
  const unsigned workers = cells >= kCellsForThreads ? static_cast<unsigned>(std::min<size_t>(threads, runs.size())) : 1;
  if (workers <= 1) {
    matchRuns(next);
  } else {
    std::vector<std::thread> pool;
    pool.reserve(workers - 1);
    for (unsigned t = 1; t < workers; ++t) pool.emplace_back([&] { matchRuns(next); });
    matchRuns(next);
    for (std::thread& t : pool) t.join();
  }
  size_t hits = 0;
  for (const Run& run : runs) hits += run.at.size();
  list.cells.reserve(hits);
  list.found.reserve(hits);
  for (const Run& run : runs) {
    const Column& col = columns[static_cast<size_t>(run.column - 1)];
    for (const uint32_t k : run.at) {
      list.cells.push_back(CellPos{col[k].row, run.column});
      list.found.push_back(&col[k]);
    }
  }
}

std::optional<CellPos> FindHits::FirstIn(const std::vector<CellPos>& cells, const CellRect& rect, CellPos from,
                                         CellPos last) const {
  auto at = [&](auto it, CellPos p) { return std::lower_bound(it, cells.end(), p, Before); };
  auto it = at(cells.begin(), from);
  while (it != cells.end() && !Before(last, *it)) {
    if (it->column < rect.left) {
      it = at(it, CellPos{rect.top, rect.left});
    } else if (it->column > rect.right) {
      return std::nullopt;
    } else if (it->row < rect.top) {
      it = at(it, CellPos{rect.top, it->column});
    } else if (it->row > rect.bottom) {
      it = at(it, CellPos{rect.top, it->column + 1});
    } else {
      return *it;
    }
  }
  return std::nullopt;
}

std::optional<CellPos> FindHits::Next(int32_t sheet, const CellRect& rect, CellPos after, unsigned threads,
                                      const Cell** cell) {
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size()) return std::nullopt;
  Match(static_cast<size_t>(sheet), threads);
  SheetList& list = sheets_[static_cast<size_t>(sheet)];
  const std::vector<CellPos>& cells = list.cells;
  // The search steps from the hit it was given last to the next one in the same range: the hit right after it is
  // that one when it lies in the range, and no other cell need be looked at.
  auto inside = [&](const CellPos& p) {
    return p.column >= rect.left && p.column <= rect.right && p.row >= rect.top && p.row <= rect.bottom;
  };
  const bool stepping = list.last < cells.size() && list.last + 1 < cells.size() && cells[list.last] == after;
  if (stepping && inside(after) && inside(cells[list.last + 1])) {
    ++list.last;
    if (cell) *cell = list.found[list.last];
    return cells[list.last];
  }
  if (!inside(after)) after = CellPos{rect.top, rect.left};
  // After the start cell to the end of the range, then from its start round to the start cell itself.
  std::optional<CellPos> hit = FirstIn(cells, rect, CellPos{after.row + 1, after.column}, CellPos{rect.bottom, rect.right});
  if (!hit) hit = FirstIn(cells, rect, CellPos{rect.top, rect.left}, after);
  if (hit) {
    list.last = static_cast<size_t>(std::lower_bound(cells.begin(), cells.end(), *hit, Before) - cells.begin());
    if (cell) *cell = list.found[list.last];
  }
  return hit;
}

}  // namespace tavrin::engine
