#include "find_hits.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "base/prefetch.h"

namespace tavrin::engine {

namespace {

// A sheet of fewer cells is matched on the calling thread: starting threads would cost more than they save.
constexpr size_t kCellsForThreads = size_t{1} << 17;
// The cells of a column are matched in runs of this many, so that a sheet of few long columns spreads over all
// threads.
constexpr size_t kRunCells = size_t{1} << 15;

// The first set bit at or after k, or SIZE_MAX.
size_t NextSetBit(const std::vector<uint64_t>& bits, size_t k) {
  size_t word = k / 64;
  if (word >= bits.size()) return SIZE_MAX;
  uint64_t w = bits[word] & (~uint64_t{0} << (k % 64));
  while (w == 0) {
    if (++word == bits.size()) return SIZE_MAX;
    w = bits[word];
  }
  return word * 64 + static_cast<size_t>(std::countr_zero(w));
}

// Calls work on up to `workers` threads, this one among them, and returns once every call has; work takes its share
// from what is left, so it is done whole however many threads there are. A thread that cannot be started (no
// memory for its stack, the process at its limit of threads) is done without. An exception of any call (the
// matcher's buffers out of memory) is thrown again here once all have returned, since the share it took is lost.
template <typename F>
void OnThreads(unsigned workers, const F& work) {
  std::mutex mutex;
  std::exception_ptr failed;
  auto guarded = [&] {
    try {
      work();
    } catch (...) {
      const std::lock_guard lock(mutex);
      if (!failed) failed = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < workers; ++t) pool.emplace_back(guarded);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  guarded();
  for (std::thread& t : pool) t.join();
  if (failed) std::rethrow_exception(failed);
}

// The index of the first cell of the column at or below row.
size_t IndexAtRow(const Column& col, int32_t row) {
  return static_cast<size_t>(
      std::lower_bound(col.begin(), col.end(), row, [](const Cell& c, int32_t r) { return c.row < r; }) - col.begin());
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
  for (const SheetList& s : sheets_) {
    for (const auto& column : s.bits) bytes += sizeof(column) + column.capacity() * sizeof(uint64_t);
    bytes += s.first.capacity() * sizeof(size_t);
  }
  bytes += stringHits_.capacity() * sizeof(uint64_t);
  return bytes;
}

void FindHits::MatchStringRange(const FindMatcher& matcher, uint32_t from, uint32_t to) {
  const TextView needles = matcher.Needles();
  auto hit = [this](uint32_t id) { stringHits_[id / 64] |= uint64_t{1} << (id % 64); };
  if (needles.empty()) {
    book_->VisitStrings(from, to, [&](uint32_t id, TextView text) {
      if (matcher.Matches(text)) hit(id);
    });
    return;
  }
  // A run of strings that follow each other in the pool is looked through as one text for the needles; a string
  // where one stands is matched in full, and the look goes on after it.
  const char16_t* start = nullptr;
  const char16_t* end = nullptr;
  uint32_t first = from;       // the id of the run's first string
  std::vector<uint32_t> ends;  // where each string of the run ends, from the run's start
  auto lookThrough = [&] {
    const TextView run(start, static_cast<size_t>(end - start));
    size_t i = 0;
    for (size_t pos = FindAnyUnit(run, needles, 0); pos != TextView::npos;) {
      while (ends[i] <= pos) ++i;
      const size_t begin = i == 0 ? 0 : ends[i - 1];
      if (matcher.Matches(run.substr(begin, ends[i] - begin))) hit(first + static_cast<uint32_t>(i));
      if (ends[i] >= run.size()) break;
      pos = FindAnyUnit(run, needles, ends[i]);
    }
  };
  book_->VisitStrings(from, to, [&](uint32_t id, TextView text) {
    if (text.empty()) {
      // Holds no needle; within a run it keeps its place, so that the run's ids stay in step.
      if (start != nullptr) ends.push_back(static_cast<uint32_t>(end - start));
      return;
    }
    if (text.data() != end || start == nullptr) {
      if (start != nullptr) lookThrough();
      start = end = text.data();
      first = id;
      ends.clear();
    }
    end += text.size();
    ends.push_back(static_cast<uint32_t>(end - start));
  });
  if (start != nullptr) lookThrough();
}

void FindHits::MatchStrings(unsigned threads) {
  if (stringsMatched_) return;
  const auto count = static_cast<uint32_t>(book_->StringCount());
  stringHits_.assign((size_t{count} + 63) / 64, 0);
  // Pieces of whole words of the bits, so that pieces matched side by side never write the same word.
  constexpr uint32_t kPiece = uint32_t{1} << 15;
  const unsigned workers =
      count >= kCellsForThreads ? static_cast<unsigned>(std::min<size_t>(threads, (count + kPiece - 1) / kPiece)) : 1;
  std::atomic<uint32_t> next{0};
  auto matchPieces = [&] {
    const FindMatcher matcher(args_);
    for (uint32_t from = next.fetch_add(kPiece); from < count; from = next.fetch_add(kPiece)) {
      MatchStringRange(matcher, from, std::min(count, from + kPiece));
    }
  };
  OnThreads(workers, matchPieces);
  // Only once every string is: a match cut short by an exception (out of memory) is made again from the start.
  stringsMatched_ = true;
}

void FindHits::Match(size_t sheet, unsigned threads) {
  SheetList& list = sheets_[sheet];
  if (list.matched) return;
  MatchStrings(threads);
  const std::vector<Column>& columns = book_->Sheets()[sheet].columns;
  list.bits.resize(columns.size());

  // Runs of cells in find order, each matched on its own; a run is a whole number of words of its column's bits, so
  // that runs matched side by side never write the same word.
  struct Run {
    size_t column, from, to;
  };
  static_assert(kRunCells % 64 == 0);
  std::vector<Run> runs;
  size_t cells = 0;
  for (size_t c = 0; c < columns.size(); ++c) {
    const size_t n = columns[c].size();
    cells += n;
    list.bits[c].assign((n + 63) / 64, 0);
    for (size_t from = 0; from < n; from += kRunCells) runs.push_back(Run{c, from, std::min(n, from + kRunCells)});
  }
  auto matchRuns = [&](std::atomic<size_t>& next) {
    // A matcher keeps buffers of its own, so each thread has one.
    const FindMatcher matcher(args_);
    for (size_t i = next.fetch_add(1); i < runs.size(); i = next.fetch_add(1)) {
      const Run& run = runs[i];
      const Column& col = columns[run.column];
      std::vector<uint64_t>& bits = list.bits[run.column];
      for (size_t k = run.from; k < run.to; ++k) {
        const Cell& cell = col[k];
        // A text cell shown as it is takes its string's verdict; the others are matched as they show.
        const bool match = cell.kind == CellKind::String && (cell.small == 0 || !book_->FormatOf(cell).ChangesText())
                               ? (stringHits_[cell.stringId / 64] >> (cell.stringId % 64)) & 1
                               : CellMatches(*book_, cell, matcher);
        if (match) bits[k / 64] |= uint64_t{1} << (k % 64);
      }
    }
  };
  std::atomic<size_t> next{0};
  const unsigned workers =
      cells >= kCellsForThreads ? static_cast<unsigned>(std::min<size_t>(threads, runs.size())) : 1;
  OnThreads(workers, [&] { matchRuns(next); });
  list.first.resize(columns.size());
  for (size_t c = 0; c < columns.size(); ++c) list.first[c] = NextSetBit(list.bits[c], 0);
  // As for the strings: a sheet is matched only once all of it is, and every list above is made anew otherwise.
  list.matched = true;
}

bool FindHits::FirstIn(const SheetList& list, const std::vector<Column>& columns, const CellRect& rect,
                       int32_t fromColumn, int32_t fromRow, int32_t lastColumn, int32_t lastRow, int32_t& column,
                       size_t& index) const {
  const int32_t right = std::min({lastColumn, rect.right, static_cast<int32_t>(columns.size())});
  for (int32_t c = std::max(fromColumn, rect.left); c <= right; ++c) {
    const int32_t top = c == fromColumn ? std::max(fromRow, rect.top) : rect.top;
    const int32_t bottom = c == lastColumn ? std::min(lastRow, rect.bottom) : rect.bottom;
    if (top > bottom) continue;
    const size_t first = list.first[static_cast<size_t>(c - 1)];
    if (first == SIZE_MAX) continue;
    const Column& col = columns[static_cast<size_t>(c - 1)];
    const size_t k =
        col[first].row >= top ? first : NextSetBit(list.bits[static_cast<size_t>(c - 1)], IndexAtRow(col, top));
    if (k < col.size() && col[k].row <= bottom) {
      column = c;
      index = k;
      return true;
    }
  }
  return false;
}

void FindHits::WarmAhead(SheetList& list, const std::vector<Column>& columns, int32_t column, size_t index) const {
  const std::pair<int32_t, size_t> at{column, index};
  if (at >= list.warmFrom && at < list.warmAgain) return;
  // A batch of hits in find order from this one: their cells first, all at once, then the texts they hold, whose
  // places are known only once the cells are in.
  constexpr size_t kBatch = 32, kAgain = 24;
  if (list.warmAgain.first == 0) {
    // The first batch of the sheet: the bits and the cells of every column are asked for at once, before the walk
    // through them waits for each in turn.
    for (size_t c = static_cast<size_t>(column - 1); c < columns.size(); ++c) {
      if (list.first[c] == SIZE_MAX) continue;
      Prefetch(list.bits[c].data() + list.first[c] / 64);
      Prefetch(&columns[c][list.first[c]]);
    }
  }
  std::pair<int32_t, size_t> hits[kBatch];
  size_t n = 0;
  for (int32_t c = column; c <= static_cast<int32_t>(columns.size()) && n < kBatch; ++c) {
    const Column& col = columns[static_cast<size_t>(c - 1)];
    const std::vector<uint64_t>& bits = list.bits[static_cast<size_t>(c - 1)];
    for (size_t k = c == column ? index : list.first[static_cast<size_t>(c - 1)]; k < col.size() && n < kBatch;
         k = NextSetBit(bits, k + 1)) {
      hits[n++] = {c, k};
      Prefetch(&col[k]);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    const Cell& cell = columns[static_cast<size_t>(hits[i].first - 1)][hits[i].second];
    if (cell.kind == CellKind::String) Prefetch(book_->String(cell.stringId).data());
  }
  list.warmFrom = at;
  list.warmAgain = n > kAgain ? hits[kAgain] : std::pair<int32_t, size_t>{INT32_MAX, 0};
}

std::optional<CellPos> FindHits::Next(int32_t sheet, const CellRect& rect, CellPos after, unsigned threads,
                                      const Cell** cell) {
  if (sheet < 0 || static_cast<size_t>(sheet) >= sheets_.size()) return std::nullopt;
  Match(static_cast<size_t>(sheet), threads);
  SheetList& list = sheets_[static_cast<size_t>(sheet)];
  const std::vector<Column>& columns = book_->Sheets()[static_cast<size_t>(sheet)].columns;
  auto inside = [&](const CellPos& p) {
    return p.column >= rect.left && p.column <= rect.right && p.row >= rect.top && p.row <= rect.bottom;
  };
  auto found = [&](int32_t c, size_t k) -> std::optional<CellPos> {
    list.lastColumn = c;
    list.lastIndex = k;
    WarmAhead(list, columns, c, k);
    const Cell& hit = columns[static_cast<size_t>(c - 1)][k];
    if (cell) *cell = &hit;
    return CellPos{hit.row, c};
  };
  // The search steps from the hit it was given last to the next one in the same range: the next hit of that column
  // is the one when it lies in the range, and no lookup of the start cell is needed.
  if (inside(after) && list.lastColumn == after.column && list.lastColumn >= 1 &&
      static_cast<size_t>(list.lastColumn) <= columns.size()) {
    const Column& col = columns[static_cast<size_t>(list.lastColumn - 1)];
    if (list.lastIndex < col.size() && col[list.lastIndex].row == after.row) {
      const size_t k = NextSetBit(list.bits[static_cast<size_t>(list.lastColumn - 1)], list.lastIndex + 1);
      if (k < col.size() && col[k].row <= rect.bottom) return found(after.column, k);
      // The column holds no more hits in the range: on from the next column, then round to this one.
      int32_t c = 0;
      size_t at = 0;
      if (after.column < rect.right &&
          FirstIn(list, columns, rect, after.column + 1, rect.top, rect.right, rect.bottom, c, at)) {
        return found(c, at);
      }
      if (FirstIn(list, columns, rect, rect.left, rect.top, after.column, after.row, c, at)) return found(c, at);
      return std::nullopt;
    }
  }
  if (!inside(after)) after = CellPos{rect.top, rect.left};
  // After the start cell to the end of the range, then from its start round to the start cell itself.
  int32_t c = 0;
  size_t k = 0;
  if (FirstIn(list, columns, rect, after.column, after.row + 1, rect.right, rect.bottom, c, k)) return found(c, k);
  if (FirstIn(list, columns, rect, rect.left, rect.top, after.column, after.row, c, k)) return found(c, k);
  return std::nullopt;
}

}  // namespace tavrin::engine
