// HTML pages saved as workbooks: character set sniffing, decoding, and the tables laid out as a browser does.
#include "engine/html/html_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  tavrin::fuzz::ReadIntoBook(
      [&](Book& book) { ReadHtmlTables(ByteView(data, size), book, tavrin::fuzz::FuzzLimits()); });
  return 0;
}
