// The ZIP container as the engine opens it: listing, case-blind lookup, bounded inflating of every member, and the
// package relationships that say which part is the workbook.
#include "engine/opc/workbook_package.h"
#include "engine/zip/zip_archive.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  try {
    ZipArchive zip(ByteView(data, size), tavrin::fuzz::FuzzLimits());
    for (const std::string& name : zip.Names()) {
      (void)zip.Find(name);
      (void)zip.StatedSize(name);
      try {
        size_t total = 0;
        zip.Stream(name, [&](const char*, size_t n) { total += n; });
      } catch (const ReadError&) {
      }
    }
    try {
      (void)FindWorkbookPart(zip, "xl/workbook.xml");
    } catch (const ReadError&) {
    }
    try {
      const WorkbookPackage package(zip, ".xml");
      (void)package.Sheet("rId1", 0);
    } catch (const ReadError&) {
    }
  } catch (const ReadError&) {
  }
  return 0;
}
