// The cost per cell of reading worksheet parts already inflated: the parse and the model, without the archive.
// Run build/bench/sheet_bench WORKBOOK.xlsx... [benchmark flags]; every part under xl/worksheets/ of each
// workbook is read into memory once, with its workbook's styles and shared strings, then parsed into a fresh book
// per part and iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/limits.h"
#include "engine/model/book.h"
#include "engine/xlsx/shared_strings_part.h"
#include "engine/xlsx/sheet_part.h"
#include "engine/xlsx/styles_part.h"
#include "engine/zip/zip_archive.h"

namespace {

using namespace tavrin;
using namespace tavrin::engine;

struct Workbook {
  std::string styles, strings;
  std::vector<std::string> sheets;
};

std::vector<Workbook>& Workbooks() {
  static std::vector<Workbook> books;
  return books;
}

void Load(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Limits limits;
  const ZipArchive zip(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), limits);
  Workbook book;
  for (const std::string& name : zip.Names()) {
    if (name.rfind("xl/worksheets/", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".xml")
      book.sheets.push_back(zip.ReadAll(name, size_t{1} << 30));
    else if (name == "xl/styles.xml")
      book.styles = zip.ReadAll(name, size_t{1} << 30);
    else if (name == "xl/sharedStrings.xml")
      book.strings = zip.ReadAll(name, size_t{1} << 30);
  }
  Workbooks().push_back(std::move(book));
}

void ReadSheets(benchmark::State& state) {
  int64_t cells = 0, bytes = 0;
  for (auto _ : state) {
    cells = 0;
    bytes = 0;
    for (const Workbook& w : Workbooks()) {
      Book book;
      DateStyles styles = DateStyles::Parse(w.styles);
      styles.AddFormatsTo(book);
      const SharedStrings strings = w.strings.empty() ? SharedStrings{} : ParseSharedStrings(w.strings, book);
      for (const std::string& xml : w.sheets) {
        tavrin::Text name = u"Sheet";
        name.push_back(static_cast<char16_t>(u'0' + book.Sheets().size() % 10));
        const int32_t sheet = book.AddSheet(name, SheetKind::Worksheet);
        ParseSheetPart(xml, SheetContext{book, sheet, strings, styles, false});
        bytes += static_cast<int64_t>(xml.size());
      }
      book.Finish();
      for (const Sheet& s : book.Sheets()) {
        for (const Column& c : s.columns) cells += static_cast<int64_t>(c.size());
      }
      benchmark::DoNotOptimize(book);
    }
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["ns/cell"] = benchmark::Counter(
      static_cast<double>(cells), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(bytes * state.iterations());
}
BENCHMARK(ReadSheets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-')
      rest.push_back(argv[i]);
    else
      Load(argv[i]);
  }
  if (Workbooks().empty()) {
    std::fprintf(stderr, "usage: sheet_bench WORKBOOK.xlsx... [benchmark flags]\n");
    return 2;
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
