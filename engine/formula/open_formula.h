#pragma once
// OpenDocument's formulas (OpenFormula, "of:=SUM([.A1:.B2])") as the application writes the same formula in its A1
// text ("SUM(A1:B2)"), without the leading "=".
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tavrin::engine::formula {

// The other files a document's formulas refer to, numbered from 1 in the order the formulas first name them, as
// the application numbers its linked workbooks ([1]Data!A1).
class ExternalBooks {
 public:
  int32_t NumberOf(TextView url);

 private:
  std::vector<Text> urls_;
};

// The A1 text of an ODF table:formula; nothing for a formula of no known namespace or one this cannot turn into
// the application's text (a reference into another file without `books`), so that the cell shows its value.
std::optional<Text> FromOpenFormula(std::string_view utf8, ExternalBooks* books = nullptr);

}  // namespace tavrin::engine::formula
