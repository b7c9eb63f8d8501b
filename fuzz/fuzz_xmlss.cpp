// XML Spreadsheet 2003 files and flat OpenDocument spreadsheets, whole, in any character set.
#include "engine/xmlss/xmlss_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  tavrin::fuzz::ReadIntoBook(
      [&](Book& book) { ReadXmlSpreadsheet(ByteView(data, size), book, tavrin::fuzz::FuzzLimits()); });
  return 0;
}
