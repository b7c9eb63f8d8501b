#pragma once
// The application's find rules for one cell text: wildcards "*" (any run, also empty) and "?" (one character),
// "~" escaping "*", "?" and "~"; the whole cell or any part of it; case ignored by simple case folding unless
// MatchCase; width ignored by the narrow form unless MatchByte.
#include <cstdint>
#include <vector>

#include "base/text.h"
#include "search/xlapp.h"

namespace tavrin::engine {

class FindMatcher {
 public:
  explicit FindMatcher(const xl::FindArgs& args);

  // True when the cell text matches. Not thread-safe: it reuses a buffer between calls.
  bool Matches(TextView cellText) const;

  // False when no text of a number, date, boolean or error value can match, so that the find need not format
  // those cells at all.
  bool MayMatchNonText() const { return mayMatchNonText_; }

  // False when no text made only of the characters of `repertoire` (what a number format can show) can match, so
  // that the find need not render the cells shown through that format. Remembered per book and format id.
  bool MayMatchFormat(uint64_t book, uint16_t format, TextView repertoire) const;

  // Code units of which a text must hold at least one to match: the forms that folding and the narrow form turn
  // into one literal character of the pattern (the one with the fewest such forms). Empty when no such test
  // helps (a pattern without literals, or one whose every literal has too many forms); then every text is to be
  // matched in full.
  const Text& Needles() const { return needles_; }

 private:
  // One piece of the pattern between two "*": literal characters, with '?' positions marked.
  struct Segment {
    Text chars;
    std::vector<bool> any;  // any[i]: chars[i] stands for "?"
    bool hasAny = false;
  };

  void Prepare(TextView in, Text& out) const;
  bool SegmentAt(const Segment& s, TextView text, size_t pos) const;
  size_t FindSegment(const Segment& s, TextView text, size_t from) const;

  bool foldCase_;
  bool narrow_;
  // The cell text can be matched as it is: nothing is folded, or every literal of the pattern is a character that
  // neither folding nor the narrow form produces from another (kanji, hiragana) and no "?" counts characters.
  bool matchRaw_ = false;
  bool anchoredStart_ = true;  // no "*" before the first segment
  bool anchoredEnd_ = true;    // no "*" after the last segment
  std::vector<Segment> segments_;
  bool mayMatchNonText_ = true;
  Text literals_;  // every literal character of the pattern, folded, sorted and unique
  Text needles_;
  mutable Text buffer_;
  mutable uint64_t verdictBook_ = 0;
  mutable std::vector<int8_t> verdicts_;  // by format id: -1 not yet known, 0 cannot match, 1 may match
};

// The first position at or after `from` where any of the code units of `needles` stands, or npos. Eight code
// units at a time where the processor can.
size_t FindAnyUnit(TextView text, TextView needles, size_t from);

}  // namespace tavrin::engine
