#include "hit_test.h"

namespace tavrin {

MatchSettings MatchOptions(bool exact, bool matchCase, bool width, bool trim) {
  MatchSettings s;
  s.trim = trim;
  if (exact) {
    // An exact match tells case and width apart whatever the two boxes show.
    s.lookAt = kLookAtWhole;
    s.matchCase = true;
    s.matchByte = true;
  } else {
    s.lookAt = kLookAtPart;
    s.matchCase = matchCase;
    s.matchByte = width;
  }
  return s;
}

namespace {
Text Comparable(TextView s, bool matchCase, bool width) {
  Text t(s);
  if (!width) t = ToNarrow(t);
  if (!matchCase) t = ToUpper(t);
  return t;
}
}  // namespace

bool SubKeywordTest(TextView cellText, TextView subKeywords, bool matchCase, bool width, bool trim) {
  const Text subject = Comparable(cellText, matchCase, width);
  size_t begin = 0;
  while (true) {
    // Only the half-width comma separates; empty items are items too.
    const size_t comma = subKeywords.find(u',', begin);
    TextView item = subKeywords.substr(begin, comma == TextView::npos ? TextView::npos : comma - begin);
    const Text keyword = Comparable(trim ? Trim(item) : Text(item), matchCase, width);
    // An empty keyword occurs in every non-empty subject, as the platform's substring search has it.
    const bool found = keyword.empty() ? !subject.empty() : subject.find(keyword) != Text::npos;
    if (!found) return false;
    if (comma == TextView::npos) return true;
    begin = comma + 1;
  }
}

}  // namespace tavrin
