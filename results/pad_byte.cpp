#include "pad_byte.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <array>
#include <mutex>

namespace tavrin {

namespace {

// Widths of the BMP, filled once from ICU's CP932 converter; 0 means not looked up yet is avoided by filling all.
class CP932Widths {
 public:
  CP932Widths() {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("windows-932", &status);
    if (U_FAILURE(status)) {
      status = U_ZERO_ERROR;
      cnv = ucnv_open("ibm-943_P15A-2003", &status);
    }
    widths_.fill(1);
    if (U_FAILURE(status) || cnv == nullptr) return;
    // Unmappable characters become nothing, so that they can be told from mapped ones; they count one byte.
    status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    char out[8];
    for (uint32_t c = 0; c < 0x10000; ++c) {
      if (U16_IS_SURROGATE(c)) continue;
      const UChar u = static_cast<UChar>(c);
      status = U_ZERO_ERROR;
      int32_t n = ucnv_fromUChars(cnv, out, sizeof out, &u, 1, &status);
      widths_[c] = static_cast<uint8_t>(U_SUCCESS(status) && n >= 2 ? 2 : 1);
    }
    ucnv_close(cnv);
  }
  int operator[](char16_t c) const { return widths_[c]; }

 private:
  std::array<uint8_t, 0x10000> widths_{};
};

const CP932Widths& Widths() {
  static const CP932Widths widths;
  return widths;
}

}  // namespace

int CP932Width(TextView text) {
  const CP932Widths& w = Widths();
  int bytes = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A surrogate pair is one character outside CP932: it becomes one "?".
    if (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
      ++i;
      bytes += 1;
      continue;
    }
    bytes += w[text[i]];
  }
  return bytes;
}

Text PadByte(const Text& text, int16_t width, const Text& filler) {
  Text out;
  size_t fills = 0;
  if (!filler.empty()) {
    // Every character counts at least one byte, so fillerBytes > 0; the count is worked out first so that a row
    // is one allocation, not one per filler added (a large result pads hundreds of thousands of rows).
    const int bytes = CP932Width(text);
    const int fillerBytes = CP932Width(filler);
    if (bytes < width) fills = static_cast<size_t>((width - bytes + fillerBytes - 1) / fillerBytes);
  }
  out.reserve(text.size() + fills * filler.size());
  out = text;
  for (size_t i = 0; i < fills; ++i) out += filler;
  if (width >= 0 && out.size() > static_cast<size_t>(width)) {
    size_t cut = static_cast<size_t>(width);
    // A cut between the halves of a surrogate pair would leave a broken character in the row: drop it whole.
    if (cut > 0 && U16_IS_LEAD(out[cut - 1]) && U16_IS_TRAIL(out[cut])) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace tavrin
