// tavrin-find: the engine and the search on the command line, for scripting and for benchmarks.
//
//   tavrin-find --cells FILE      every non-empty cell of every worksheet, as the engine sees it
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/model/cell_dump.h"
#include "engine/open_book.h"

namespace {

int Usage() {
  std::fputs("usage: tavrin-find --cells FILE\n", stderr);
  return 2;
}

int DumpCells(const char* path) {
  const tavrin::engine::OpenResult opened = tavrin::engine::OpenBook(path);
  if (!opened.book) {
    std::fprintf(stderr, "tavrin-find: %s: %s\n", path, opened.error.c_str());
    return 2;
  }
  const std::string dump = tavrin::engine::DumpCells(*opened.book);
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--cells") == 0) return DumpCells(argv[2]);
  return Usage();
}
