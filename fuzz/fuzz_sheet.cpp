// A worksheet part read three ways: its rows straight from the bytes where the scanner can, through the scanner's
// events alone, and through expat alone. No input may crash or hang any of them, and all three must give the same
// cells or the same refusal: the direct reader and the scanner hand anything they do not know to the reference.
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/shared_strings_part.h"
#include "engine/xlsx/sheet_part.h"
#include "engine/xlsx/styles_part.h"
#include "engine/xml/xml_scanner.h"
#include "fuzz_common.h"

namespace {

enum class Path { Direct, Events, Expat };

std::string Read(std::string_view xml, Path path, size_t chunk) {
  using namespace tavrin;
  using namespace tavrin::engine;
  SetXmlScannerEnabled(path != Path::Expat);
  SetSheetRowsDirect(path == Path::Direct);
  std::string out;
  try {
    Book book(tavrin::fuzz::FuzzLimits());
    const int32_t sheet = book.AddSheet(u"S", SheetKind::Worksheet);
    const SharedStrings strings;
    const DateStyles styles;
    ParseSheetPart(xml, SheetContext{book, sheet, strings, styles, false}, nullptr, chunk);
    book.Finish();
    out = DumpCells(book);
  } catch (const ReadError& e) {
    out = std::string("error: ") + e.what();
  } catch (const std::bad_alloc&) {
    out = "out of memory";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view xml = tavrin::fuzz::AsText(data, size);
  // The archive hands a part over in pieces of any size; the input's length picks one, so that cuts fall
  // everywhere across the inputs.
  static constexpr size_t kChunks[] = {0, 1, 2, 3, 7, 64, 4096};
  const size_t chunk = kChunks[size % 7];
  const std::string reference = Read(xml, Path::Expat, 0);
  if (Read(xml, Path::Direct, chunk) != reference) std::abort();
  if (Read(xml, Path::Events, chunk) != reference) std::abort();
  return 0;
}
