// BIFF record streams, without the container: the first byte chooses the way in, the rest is the stream.
//   0, 1: a BIFF8 (1) or BIFF5 (0) workbook stream as a compound file holds it, decrypted first when it is
//         protected by the default password (RC4 or CryptoAPI), as the engine does;
//   2:    a bare file of records (Excel 2 to 4, or a lone BIFF5/8 stream), as a file that starts with a BOF.
#include <vector>

#include "engine/xls/decryption.h"
#include "engine/xls/workbook_stream.h"
#include "engine/xls/xls_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  if (size < 1) return 0;
  const uint8_t way = data[0] % 3;
  std::vector<uint8_t> stream(data + 1, data + size);
  tavrin::fuzz::ReadIntoBook([&](Book& book) {
    if (way == 2) {
      ReadRawBiff(stream, book, tavrin::fuzz::FuzzLimits());
      return;
    }
    const bool decrypted = biff::DecryptIfProtected(stream);
    biff::ReadWorkbookStream(stream, way == 1, book, decrypted);
  });
  return 0;
}
