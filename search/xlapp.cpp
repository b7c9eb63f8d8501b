#include "xlapp.h"

#include "base/value_text.h"

namespace tavrin::xl {

// The default for an object model that has no quicker way than the value; the engine's cell store overrides it.
void Range::ValueTextTo(Text& out) { out = ValueText(Value()); }

TextView Range::ValueTextView(Text& scratch) {
  ValueTextTo(scratch);
  return scratch;
}

int32_t Worksheet::LastRowUp(int32_t row, int32_t firstColumn, int32_t lastColumn) {
  int32_t last = 0;
  for (int32_t c = firstColumn; c <= lastColumn; ++c) {
    const std::unique_ptr<Range> bottom = Cells(row, c);
    if (!bottom) continue;
    const std::unique_ptr<Range> reached = bottom->End(xlUp);
    if (!reached) continue;
    const int32_t r = reached->Row();
    if (r > last) last = r;
  }
  return last;
}

}  // namespace tavrin::xl
