#pragma once
// The four match options turned into find settings, and the sub-keyword test on a found cell.
#include "base/text.h"

namespace tavrin {

enum LookAt : int { kLookAtWhole = 1, kLookAtPart = 2 };

struct MatchSettings {
  int lookAt = kLookAtPart;
  bool matchCase = false;
  bool matchByte = false;
  bool trim = false;
};

// The states of the four matching options (Hantei::Exact, Case, Width and Trim).
MatchSettings MatchOptions(bool exact, bool matchCase, bool width, bool trim);

// True when every comma-separated item of subKeywords occurs in the cell's text under the given options.
bool SubKeywordTest(TextView cellText, TextView subKeywords, bool matchCase, bool width, bool trim);

}  // namespace tavrin
