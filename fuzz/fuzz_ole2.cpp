// The OLE2 compound file: finding and extracting the workbook stream, then the workbook as the engine reads it.
#include "engine/cfb/compound_file.h"
#include "engine/xls/xls_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  try {
    (void)cfb::ExtractWorkbookStream(ByteView(data, size), tavrin::fuzz::FuzzLimits());
  } catch (const ReadError&) {
  }
  tavrin::fuzz::ReadIntoBook(
      [&](Book& book) { ReadCompoundWorkbook(ByteView(data, size), book, tavrin::fuzz::FuzzLimits()); });
  return 0;
}
