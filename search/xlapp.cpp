#include "xlapp.h"

#include "base/value_text.h"

namespace tavrin::xl {

// The default for an object model that has no quicker way than the value; the engine's cell store overrides it.
void Range::ValueTextTo(Text& out) { out = ValueText(Value()); }

TextView Range::ValueTextView(Text& scratch) {
  ValueTextTo(scratch);
  return scratch;
}

}  // namespace tavrin::xl
