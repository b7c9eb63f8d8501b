// The cost of one small workbook, held in memory, on one thread: the read into a book, and the read with the find's
// match of every sheet, next to inflating the same file's members with zlib directly (what any search must do at
// the least). Run build/bench/tiny_bench WORKBOOK... [benchmark flags]; for a folder of tiny workbooks what a book
// costs beyond the zlib figure is the engine's own cost per book, which the file count multiplies.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/find/find_hits.h"
#include "engine/open/open_book.h"

namespace {

using namespace tavrin;
using namespace tavrin::engine;

std::string Slurp(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// Every member inflated by zlib from memory, walking the central directory by hand; a file that is no ZIP (an .xls)
// costs nothing here: its read is the whole bound. The inflated byte count, so that nothing is optimised away.
uint64_t InflateEveryMember(const std::string& file) {
  const auto* z = reinterpret_cast<const uint8_t*>(file.data());
  const size_t size = file.size();
  if (size < 4 || Le32(z) != 0x04034b50) return size;
  size_t end = size >= 22 ? size - 22 + 1 : 0;
  while (end-- > 0 && Le32(z + end) != 0x06054b50) {
  }
  if (end >= size) return size;
  uint64_t bytes = 0;
  static unsigned char buf[1 << 16];
  size_t cd = Le32(z + end + 16);
  const size_t entries = Le16(z + end + 10);
  for (size_t i = 0; i < entries && cd + 46 <= size; ++i) {
    const uint32_t method = Le16(z + cd + 10);
    const size_t packed = Le32(z + cd + 20), local = Le32(z + cd + 42);
    const size_t next = cd + 46 + Le16(z + cd + 28) + Le16(z + cd + 30) + Le16(z + cd + 32);
    if (local + 30 > size) break;
    const size_t data = local + 30 + Le16(z + local + 26) + Le16(z + local + 28);
    if (data + packed > size) break;
    if (method == 0) {
      bytes += packed;
    } else {
      z_stream s;
      std::memset(&s, 0, sizeof s);
      if (inflateInit2(&s, -MAX_WBITS) != Z_OK) break;
      s.next_in = const_cast<uint8_t*>(z + data);
      s.avail_in = static_cast<uInt>(packed);
      int r;
      do {
        s.next_out = buf;
        s.avail_out = sizeof buf;
        r = inflate(&s, Z_NO_FLUSH);
        bytes += sizeof buf - s.avail_out;
      } while (r == Z_OK);
      inflateEnd(&s);
    }
    cd = next;
  }
  return bytes;
}

ByteView ViewOf(const std::string& file) {
  return ByteView(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

void RawZlib(benchmark::State& state, const std::string& file) {
  for (auto _ : state) benchmark::DoNotOptimize(InflateEveryMember(file));
}

void Open(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    OpenResult opened = OpenBookBytes(ViewOf(file));
    if (!opened.book) state.SkipWithError(opened.error.c_str());
    benchmark::DoNotOptimize(opened.book);
  }
}

// The read-ahead's work on one book of a search: the read and the match of every sheet.
void OpenAndMatch(benchmark::State& state, const std::string& file) {
  xl::FindArgs args;
  args.what = u"東京都";
  for (auto _ : state) {
    OpenResult opened = OpenBookBytes(ViewOf(file));
    if (!opened.book) {
      state.SkipWithError(opened.error.c_str());
      break;
    }
    FindHits hits(opened.book, args);
    hits.MatchAll();
    benchmark::DoNotOptimize(hits.Footprint());
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  static std::vector<std::string> files;
  files.reserve(static_cast<size_t>(argc));
  for (int i = 1; i < argc; ++i) {
    files.push_back(Slurp(argv[i]));
    const std::string name = std::filesystem::path(argv[i]).filename().string();
    const std::string& file = files.back();
    benchmark::RegisterBenchmark(("RawZlib/" + name).c_str(), RawZlib, file);
    benchmark::RegisterBenchmark(("Open/" + name).c_str(), Open, file);
    benchmark::RegisterBenchmark(("OpenAndMatch/" + name).c_str(), OpenAndMatch, file);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: tiny_bench WORKBOOK... [benchmark flags]\n");
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
