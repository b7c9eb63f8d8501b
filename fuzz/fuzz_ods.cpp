// The OpenDocument spreadsheet (.ods): content.xml and the manifest, written as a bundle, stored in a ZIP archive and
// read as the engine reads the file.
#include "engine/ods/ods_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> zip = tavrin::fuzz::ZipOfBundle(tavrin::fuzz::AsText(data, size));
  if (zip.empty()) return 0;
  tavrin::fuzz::ReadIntoBook(
      [&](tavrin::engine::Book& book) { tavrin::engine::ReadOds(zip, book, tavrin::fuzz::FuzzLimits()); });
  return 0;
}
