#pragma once
// Where the workbook search puts its hits. The search only pushes; the window's result lists and the command
// line's printer each decide what a hit becomes.
#include <cstdint>

#include "base/text.h"

namespace tavrin {

class HitSink {
 public:
  virtual ~HitSink() = default;
  // One found cell that passed the hit test: its text (ValueText of its value), column, row and sheet name. The text
  // may be the book's own, valid only during the call.
  virtual void AddHit(TextView cellText, int32_t column, int32_t row, const Text& sheetName) = 0;
  // Empties every list at the start of a run (and resets the hit count).
  virtual void Clear() = 0;
};

}  // namespace tavrin
