#pragma once
// OpenDocument's formulas (OpenFormula, "of:=SUM([.A1:.B2])") as the application writes the same formula in its A1
// text ("SUM(A1:B2)"), without the leading "=".
#include <optional>
#include <string_view>

#include "base/text.h"

namespace tavrin::engine::formula {

// The A1 text of an ODF table:formula; nothing for a formula of no known namespace or one this cannot turn into
// the application's text (a reference into another file), so that the cell shows its value.
std::optional<Text> FromOpenFormula(std::string_view utf8);

}  // namespace tavrin::engine::formula
