// The find over a sheet whose every cell is a hit: the walk from one hit to the next must cost the cells between
// them, not the cells before, so the whole Find/FindNext loop grows linearly with the number of hits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "cli/console_run.h"
#include "cli/options.h"
#include "engine/find/find_hits.h"
#include "engine/find/find_matcher.h"
#include "engine/find/sheet_find.h"
#include "engine/object_model/engine_application.h"
#include "engine/open/open_book.h"
#include "engine/open/read_ahead.h"

namespace {

using namespace tavrin;
using namespace tavrin::engine;

std::shared_ptr<Book> SheetOfHits(int64_t hits, int32_t columns) {
  auto book = std::make_shared<Book>();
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

// The same walk through the hits matched once for the sheet (as the search makes it): each step is a lookup.
void FindAllHitsMatchedOnce(benchmark::State& state) {
  const int32_t columns = 10;
  std::shared_ptr<const Book> book = SheetOfHits(state.range(0), columns);
  tavrin::xl::FindArgs args;
  args.what = u"港区";
  const CellRect rect{1, 1, 1048576, columns};
  int64_t found = 0;
  for (auto _ : state) {
    FindHits hits(book, args);
    found = 0;
    auto first = hits.Next(0, rect, CellPos{1, 1}, 1);
    for (auto hit = first; hit;) {
      ++found;
      hit = hits.Next(0, rect, *hit, 1);
      if (hit && *hit == *first) break;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(state.range(0));
  state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(FindAllHitsMatchedOnce)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// A sheet of 4 million cells of which 1% hold the keyword: matching the cells is the whole cost, on one thread
// and on every core.
void MatchLargeSheet(benchmark::State& state) {
  auto book = std::make_shared<Book>();
  book->AddSheet(u"Sheet1", SheetKind::Worksheet);
  const uint32_t plain = book->AddString(u"大阪府大阪市北区梅田一丁目");
  const uint32_t key = book->AddString(u"東京都港区芝公園四丁目");
  for (int32_t c = 1; c <= 20; ++c) {
    for (int32_t r = 1; r <= 200000; ++r) book->SetString(0, r, c, r % 100 == 0 ? key : plain);
  }
  book->Finish();
  tavrin::xl::FindArgs args;
  args.what = u"港区";
  const unsigned threads = state.range(0) == 0 ? ReadAheadThreads() : static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    FindHits hits(book, args);
    benchmark::DoNotOptimize(hits.Next(0, CellRect{1, 1, 1048576, 20}, CellPos{1, 1}, threads));
  }
  state.counters["threads"] = threads;
}
BENCHMARK(MatchLargeSheet)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Matching every worksheet of a folder's books (corpus D by default, TAVRIN_BENCH_FOLDER to change), as the
// read-ahead workers do, on one thread: the time per book for a few kinds of keyword. Over the first 16 books, which
// stay in the cache as a book just read by the worker that matches it does, and over all of them, which do not.
const std::vector<std::shared_ptr<const Book>>& FolderBooks() {
  static const std::vector<std::shared_ptr<const Book>> books = [] {
    std::vector<std::shared_ptr<const Book>> out;
    const char* env = std::getenv("TAVRIN_BENCH_FOLDER");
    const std::filesystem::path folder = env ? env : TAVRIN_BENCH_CORPUS "/d";
    std::error_code ec;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().string().find(".xls") != std::string::npos) paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      if (OpenResult opened = OpenBook(path); opened.book) out.push_back(opened.book);
    }
    return out;
  }();
  return books;
}

void MatchFolder(benchmark::State& state) {
  static const char16_t* const kKeywords[] = {u"東京都", u"*株式*", u"Tokyo", u"1", u"ﾃｽﾄ"};
  const auto& books = FolderBooks();
  if (books.empty()) {
    state.SkipWithError("no workbooks: write bench/corpus (bench/run.sh) or set TAVRIN_BENCH_FOLDER");
    return;
  }
  tavrin::xl::FindArgs args;
  args.what = kKeywords[state.range(0)];
  const size_t count = std::min(books.size(), static_cast<size_t>(state.range(1)));
  for (auto _ : state) {
    for (size_t b = 0; b < count; ++b) {
      const auto& book = books[b];
      FindHits found(book, args);
      found.MatchAll();
      benchmark::DoNotOptimize(found.Footprint());
    }
  }
  state.SetLabel(tavrin::ToUtf8(args.what));
  state.counters["books"] = static_cast<double>(count);
  state.counters["per book"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MatchFolder)->ArgsProduct({{0, 1, 2, 3, 4}, {16, 100000}})->Unit(benchmark::kMicrosecond);

// tavrin-find's whole run over the folder, its hits written to the null device. The CPU column is the time of the
// search's own thread alone (the books are read and matched by the read-ahead workers), which must not lag them.
class FolderEngine final : public tavrin::cli::Engine {
 public:
  tavrin::xl::ApplicationFactory& Factory() override { return factory_; }
  void ReadAhead(const std::vector<std::string>& paths, const tavrin::xl::FindArgs& find) override {
    factory_.ReadAhead(paths, ReadAheadThreads(), find);
  }
  std::string LastOpenError() override { return factory_.LastOpenError(); }

 private:
  tavrin::engine::EngineFactory factory_;
};

void SearchFolder(benchmark::State& state) {
  const char* env = std::getenv("TAVRIN_BENCH_FOLDER");
  const std::string folder = env ? env : TAVRIN_BENCH_CORPUS "/d";
  if (!std::filesystem::is_directory(folder)) {
    state.SkipWithError("no workbooks: write bench/corpus (bench/run.sh) or set TAVRIN_BENCH_FOLDER");
    return;
  }
  const tavrin::cli::Parsed parsed = tavrin::cli::ParseOptions({"-q", "東京都", folder});
  FILE* null = std::fopen("/dev/null", "w");
  tavrin::cli::Console console;
  console.out = console.err = null;
  for (auto _ : state) {
    FolderEngine engine;
    benchmark::DoNotOptimize(tavrin::cli::RunSearch(parsed.options, engine, console));
  }
  std::fclose(null);
}
BENCHMARK(SearchFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
