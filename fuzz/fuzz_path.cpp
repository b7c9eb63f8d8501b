// A file name's bytes carried as Text and given back: any bytes at all (a Linux name need not be UTF-8) must come
// back exactly, and what is shown of them must be well-formed text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/native_path.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Text carried = TextOfNativePath(bytes);
#ifndef _WIN32
  if (NativePathOf(carried) != bytes) std::abort();
  if (TextOfNativePath(NativePathOf(carried)) != carried) std::abort();
#endif
  const Text shown = ShownPath(carried);
  for (size_t i = 0; i < shown.size(); ++i) {
    const char16_t c = shown[i];
    if (c >= 0xD800 && c <= 0xDBFF && (i + 1 == shown.size() || shown[i + 1] < 0xDC00 || shown[i + 1] > 0xDFFF))
      std::abort();
    if (c >= 0xDC00 && c <= 0xDFFF && (i == 0 || shown[i - 1] < 0xD800 || shown[i - 1] > 0xDBFF)) std::abort();
  }
  return 0;
}
