#include "find_matcher.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrin::engine {

namespace {

// Every character that what a number shows under General ("-1.5E+20"), a date's value text ("2024/01/05 9:05:00"), a
// boolean ("TRUE") or an error ("#DIV/0!", "#GETTING_DATA", or "Error 2099" for a code of no text) can hold, in
// both cases: a pattern with any other character can only match text cells.
bool NonTextMayHold(char16_t c) {
  static constexpr std::u16string_view kChars = u"0123456789.+-/: #!?_EeTtRrUuFfAaLlSsOoNnDdIiVvMmGgPpCcBbKkWw";
  return kChars.find(c) != std::u16string_view::npos;
}

// Characters that case folding and the narrow form map only to themselves and never produce from another
// character: the common case of a Japanese keyword, whose cells can then be matched without being folded.
bool IsFixedPoint(char16_t c) {
  return (c >= 0x3041 && c <= 0x3096) ||  // hiragana
         (c >= 0x3400 && c <= 0x4DBF) ||  // CJK extension A
         (c >= 0x4E00 && c <= 0x9FFF);    // CJK unified ideographs
}

// The first position at or after `from` where `c` stands, or npos: eight code units at a time where the processor
// can, since most cells hold the keyword's first character nowhere.
size_t FindUnit(TextView text, char16_t c, size_t from) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= text.size(); i += 8) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
    if (mask != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  for (; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return TextView::npos;
}

// At most this many forms of a literal are looked for at once; a literal with more is no use as a test.
constexpr size_t kMostNeedles = 6;

// What preparing a text makes of one code unit of it.
void PrepareUnit(char16_t unit, Text& out, bool foldCase, bool narrow) {
  out.clear();
  if (narrow) {
    AppendNarrow(TextView(&unit, 1), out);
  } else {
    out.push_back(unit);
  }
  if (foldCase) CaseFoldInPlace(out);
}

// For each literal of a pattern, every code unit that the cell text's preparation turns into it: preparing a text
// maps each code unit on its own (the narrow form and simple case folding look at no neighbour), so the forms are
// found by preparing every code unit once. Worked out once per process for a set of literals and options, since a
// matcher is made per sheet.
Text NeedlesFor(const Text& literals, bool foldCase, bool narrow) {
  static std::mutex mutex;
  static std::map<std::tuple<Text, bool, bool>, Text> known;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto key = std::make_tuple(literals, foldCase, narrow);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  std::vector<Text> forms(literals.size());
  Text out;
  for (uint32_t u = 0; u <= 0xFFFF; ++u) {
    const char16_t unit = static_cast<char16_t>(u);
    PrepareUnit(unit, out, foldCase, narrow);
    for (const char16_t c : out) {
      const auto at = std::lower_bound(literals.begin(), literals.end(), c);
      if (at == literals.end() || *at != c) continue;
      Text& f = forms[static_cast<size_t>(at - literals.begin())];
      if (f.empty() || f.back() != unit) f.push_back(unit);
    }
  }
  // The literal with the fewest forms; of those with as few, one outside ASCII, which is rarer in cell text.
  Text best;
  bool bestAscii = true;
  for (size_t i = 0; i < literals.size(); ++i) {
    const bool ascii = literals[i] < 0x80;
    if (forms[i].empty() || forms[i].size() > kMostNeedles) continue;
    if (best.empty() || forms[i].size() < best.size() || (forms[i].size() == best.size() && bestAscii && !ascii)) {
      best = forms[i];
      bestAscii = ascii;
    }
  }
  known.emplace(key, best);
  return best;
}

}  // namespace

size_t FindAnyUnit(TextView text, TextView needles, size_t from) {
  if (needles.size() == 1) return FindUnit(text, needles[0], from);
  size_t i = from;
#if defined(__SSE2__)
  __m128i wanted[kMostNeedles];
  const size_t n = std::min(needles.size(), kMostNeedles);
  for (size_t k = 0; k < n; ++k) wanted[k] = _mm_set1_epi16(static_cast<short>(needles[k]));
  if (n == needles.size()) {
    for (; i + 8 <= text.size(); i += 8) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      __m128i any = _mm_cmpeq_epi16(block, wanted[0]);
      for (size_t k = 1; k < n; ++k) any = _mm_or_si128(any, _mm_cmpeq_epi16(block, wanted[k]));
      const int mask = _mm_movemask_epi8(any);
      if (mask != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(mask)) >> 1);
    }
  }
#endif
  for (; i < text.size(); ++i) {
    if (needles.find(text[i]) != TextView::npos) return i;
  }
  return TextView::npos;
}

FindMatcher::FindMatcher(const xl::FindArgs& args) : foldCase_(!args.matchCase), narrow_(!args.matchByte) {
  // Split the pattern at unescaped "*"; "~" takes the next character literally when it is "*", "?" or "~".
  std::vector<Segment> raw(1);
  bool leadingStar = false, trailingStar = false;
  const Text& w = args.what;
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    trailingStar = false;
    if (c == u'~' && i + 1 < w.size() && (w[i + 1] == u'*' || w[i + 1] == u'?' || w[i + 1] == u'~')) {
      raw.back().chars.push_back(w[++i]);
      raw.back().any.push_back(false);
    } else if (c == u'*') {
      if (raw.size() == 1 && raw.back().chars.empty()) leadingStar = true;
      trailingStar = true;
      if (!raw.back().chars.empty()) raw.emplace_back();
    } else if (c == u'?') {
      raw.back().chars.push_back(u'?');
      raw.back().any.push_back(true);
      raw.back().hasAny = true;
    } else {
      raw.back().chars.push_back(c);
      raw.back().any.push_back(false);
    }
  }
  if (raw.back().chars.empty() && raw.size() > 1) raw.pop_back();
  anchoredStart_ = !leadingStar && args.lookAt == xl::xlWhole;
  anchoredEnd_ = !trailingStar && args.lookAt == xl::xlWhole;

  // Fold the literal characters as the cell texts will be folded; the '?' marks keep their places because the
  // narrow form maps one character to one, except a voiced kana, which a '?' then stands beside.
  for (Segment& s : raw) {
    Segment folded;
    for (size_t i = 0; i < s.chars.size(); ++i) {
      if (s.any[i]) {
        folded.chars.push_back(u'?');
        folded.any.push_back(true);
        folded.hasAny = true;
        continue;
      }
      Text one;
      Prepare(TextView(&s.chars[i], 1), one);
      for (char16_t c : one) {
        folded.chars.push_back(c);
        folded.any.push_back(false);
      }
    }
    segments_.push_back(std::move(folded));
  }
  bool allFixed = true;
  for (const Segment& s : segments_) {
    if (s.hasAny) allFixed = false;
    for (size_t i = 0; i < s.chars.size(); ++i) {
      if (!s.any[i]) literals_.push_back(s.chars[i]);
      if (!s.any[i] && !NonTextMayHold(s.chars[i])) mayMatchNonText_ = false;
      if (!s.any[i] && !IsFixedPoint(s.chars[i])) allFixed = false;
    }
  }
  // When every literal is a fixed point, a folded cell equals or contains the pattern exactly when the cell as it is
  // does: whatever folding changes in a cell becomes no fixed point, so it can match none of the literals.
  matchRaw_ = (!foldCase_ && !narrow_) || allFixed;
  std::sort(literals_.begin(), literals_.end());
  literals_.erase(std::unique(literals_.begin(), literals_.end()), literals_.end());
  if (matchRaw_) {
    // The cell text is matched as it is: a text holds a literal only as that very code unit. The one standing
    // last in the code order is the rarer, as a rule (kanji after kana, letters after digits and signs).
    if (!literals_.empty()) needles_ = Text(1, literals_.back());
  } else if (!literals_.empty()) {
    needles_ = NeedlesFor(literals_, foldCase_, narrow_);
  }
}

bool FindMatcher::MayMatchFormat(uint64_t book, uint16_t format, TextView repertoire) const {
  if (verdictBook_ != book) {
    verdictBook_ = book;
    verdicts_.clear();
  }
  if (format >= verdicts_.size()) verdicts_.resize(size_t{format} + 1, -1);
  int8_t& verdict = verdicts_[format];
  if (verdict < 0) {
    // A shown character matches a literal only as it is folded, the same way as the cell text will be.
    Text folded;
    Prepare(repertoire, folded);
    std::sort(folded.begin(), folded.end());
    verdict = 1;
    for (char16_t c : literals_) {
      if (!std::binary_search(folded.begin(), folded.end(), c)) {
        verdict = 0;
        break;
      }
    }
  }
  return verdict == 1;
}

void FindMatcher::Prepare(TextView in, Text& out) const {
  out.clear();
  bool ascii = true;
  for (char16_t c : in) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    // Most cell text is ASCII: neither the narrow form nor folding beyond A-Z touches it.
    out.assign(in);
    if (foldCase_) {
      for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      }
    }
    return;
  }
  if (narrow_) {
    AppendNarrow(in, out);
  } else {
    out.assign(in);
  }
  if (foldCase_) CaseFoldInPlace(out);
}

bool FindMatcher::SegmentAt(const Segment& s, TextView text, size_t pos) const {
  if (pos + s.chars.size() > text.size()) return false;
  for (size_t i = 0; i < s.chars.size(); ++i) {
    if (!s.any[i] && text[pos + i] != s.chars[i]) return false;
  }
  return true;
}

size_t FindMatcher::FindSegment(const Segment& s, TextView text, size_t from) const {
  if (!s.hasAny) {
    const size_t n = s.chars.size();
    if (n == 0) return from <= text.size() ? from : TextView::npos;
    for (size_t p = FindUnit(text, s.chars[0], from); p != TextView::npos; p = FindUnit(text, s.chars[0], p + 1)) {
      if (p + n > text.size()) return TextView::npos;
      if (std::equal(s.chars.begin() + 1, s.chars.end(), text.begin() + static_cast<ptrdiff_t>(p) + 1)) return p;
    }
    return TextView::npos;
  }
  if (s.chars.size() > text.size()) return TextView::npos;
  for (size_t p = from; p + s.chars.size() <= text.size(); ++p) {
    if (SegmentAt(s, text, p)) return p;
  }
  return TextView::npos;
}

bool FindMatcher::Matches(TextView cellText) const {
  TextView text = cellText;
  if (!matchRaw_) {
    Prepare(cellText, buffer_);
    text = buffer_;
  }
  if (segments_.size() == 1 && segments_[0].chars.empty()) {
    // The pattern is empty or only stars: "*" matches everything, an empty whole-cell pattern only empty text.
    return !(anchoredStart_ && anchoredEnd_) || text.empty();
  }
  if (segments_.size() == 1 && anchoredStart_ && anchoredEnd_) {
    return text.size() == segments_[0].chars.size() && SegmentAt(segments_[0], text, 0);
  }
  size_t first = 0, last = segments_.size();
  size_t pos = 0, end = text.size();
  if (anchoredStart_) {
    if (!SegmentAt(segments_[0], text, 0)) return false;
    pos = segments_[0].chars.size();
    first = 1;
  }
  if (anchoredEnd_) {
    const Segment& tail = segments_.back();
    if (tail.chars.size() > end - pos || !SegmentAt(tail, text, end - tail.chars.size())) return false;
    end -= tail.chars.size();
    last -= 1;
  }
  // Between the anchors, leftmost placement of each segment in turn is enough: a "*" lies between any two.
  const TextView inner = text.substr(0, end);
  for (size_t i = first; i < last; ++i) {
    const size_t at = FindSegment(segments_[i], inner, pos);
    if (at == TextView::npos) return false;
    pos = at + segments_[i].chars.size();
  }
  return true;
}

}  // namespace tavrin::engine
