// The find over a sheet whose every cell is a hit: the walk from one hit to the next must cost the cells between
// them, not the cells before, so the whole Find/FindNext loop grows linearly with the number of hits.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/find_matcher.h"
#include "engine/sheet_find.h"

namespace {

using namespace tavrin::engine;

std::unique_ptr<Book> SheetOfHits(int64_t hits, int32_t columns) {
  auto book = std::make_unique<Book>();
  book->AddSheet(u"Sheet1", SheetKind::Worksheet);
  const uint32_t id = book->AddString(u"東京都港区");
  const int32_t rows = static_cast<int32_t>(hits / columns);
  for (int32_t c = 1; c <= columns; ++c) {
    for (int32_t r = 1; r <= rows; ++r) book->SetString(0, r, c, id);
  }
  book->Finish();
  return book;
}

void FindAllHits(benchmark::State& state) {
  const int32_t columns = 10;
  auto book = SheetOfHits(state.range(0), columns);
  tavrin::xl::FindArgs args;
  args.what = u"港区";
  const FindMatcher matcher(args);
  const CellRect rect{1, 1, 1048576, columns};
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    auto first = FindInSheet(*book, 0, rect, CellPos{1, 1}, matcher);
    for (auto hit = first; hit;) {
      ++found;
      hit = FindInSheet(*book, 0, rect, *hit, matcher);
      if (hit && *hit == *first) break;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(state.range(0));
  state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(FindAllHits)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
