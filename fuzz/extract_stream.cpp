// fuzz_extract_stream IN OUT: writes the workbook stream of the compound file IN to OUT, prefixed by the byte that
// tells fuzz_biff its version (1 for a "Workbook" stream, 0 for a "Book" stream). Exit 1 when there is none.
#include <fstream>
#include <iterator>
#include <vector>

#include "base/read_error.h"
#include "engine/cfb/compound_file.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    const auto stream = tavrin::engine::cfb::ExtractWorkbookStream(file, tavrin::Limits{});
    std::ofstream out(argv[2], std::ios::binary);
    const char way = stream.namedWorkbook ? 1 : 0;
    out.write(&way, 1);
    out.write(reinterpret_cast<const char*>(stream.bytes.data()), static_cast<std::streamsize>(stream.bytes.size()));
    return out ? 0 : 1;
  } catch (const tavrin::ReadError&) {
    return 1;
  }
}
