#pragma once
// The version as the program shows it: the About dialog and tavrin-find --version print this one text.

namespace tavrin {

inline constexpr char16_t kVersionText[] = u"Version 1.0";

}  // namespace tavrin
