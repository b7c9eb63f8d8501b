// Number format codes as the workbooks spell them (UTF-8 here, as in OOXML and ODS), and the built-in format ids.
#include <cstring>

#include "base/text.h"
#include "engine/numfmt/date_formats.h"
#include "engine/xmlss/date_format.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  const std::string_view utf8 = tavrin::fuzz::AsText(data, size);
  (void)IsDateFormatCode(tavrin::FromUtf8(utf8));
  (void)IsDateNumberFormat(utf8);
  if (size >= 4) {
    uint32_t id;
    std::memcpy(&id, data, 4);
    (void)IsBuiltInDateFormat(id);
  }
  return 0;
}
