#pragma once
// The program's version, as the About dialog shows it and `tavrin-find --version` prints it: one constant, so the
// two never disagree.

namespace tavrin {

inline constexpr char16_t kVersionText[] = u"Version 1.0";

}  // namespace tavrin
