#include "xlapp.h"

#include "base/value_text.h"

namespace tavrin::xl {

// The default for an object model that has no quicker way than the value; the engine's cell store overrides it.
void Range::ValueTextTo(Text& out) { out = ValueText(Value()); }

}  // namespace tavrin::xl
