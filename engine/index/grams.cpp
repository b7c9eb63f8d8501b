#include "grams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <bitset>
#include <memory>

namespace tavrin::engine::index {

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The other preparations a search may give a text before comparing it: the matcher's (narrow form, case folding,
// both) and the sub keywords' (upper-casing, with or without the narrow form).
Text Variant(TextView text, int which) {
  switch (which) {
    case 0: return ToNarrow(text);
    case 1: return CaseFold(text);
    case 2: return ToUpper(text);
    case 3: return ToUpper(ToNarrow(text));
    default: {
      Text out;
      IndexFold(text, out);
      return out;
    }
  }
}
constexpr int kVariants = 5;

// Whether a code unit's fold is the fold of every preparation of it: a text of those alone has the grams of its
// fold under every option set, and needs no more. Everything the search compares maps code point by code point, so
// a unit's verdict holds within any text; surrogates (whose code point is in their pair) are never plain. Worked out
// for each unit the first time it is met, by any thread: a verdict is the same whoever works it out.
bool IsPlain(char16_t c) {
  static std::atomic<uint8_t> known[0x10000];  // 0 not yet known, 1 plain, 2 not
  uint8_t v = known[c].load(std::memory_order_relaxed);
  if (v == 0) {
    bool same = !IsSurrogate(c);
    Text folded, other;
    IndexFold(TextView(&c, 1), folded);
    for (int k = 0; k < kVariants && same; ++k) {
      IndexFold(Variant(TextView(&c, 1), k), other);
      same = other == folded;
    }
    v = same ? 1 : 2;
    known[c].store(v, std::memory_order_relaxed);
  }
  return v == 1;
}

// The grams of one sheet, gathered: single units as a bit set (a sheet holds a few hundred of them), pairs in a
// hash set of their 32 bits, so that the many repeats of a sheet's common pairs cost a probe each and only the
// distinct ones are sorted at the end.
class GramSet {
 public:
  GramSet() : units_(kUnitWords, 0), slots_(1024, 0) {}
  void AddFolded(TextView folded) {
    for (size_t i = 0; i < folded.size(); ++i) {
      units_[folded[i] >> 6] |= uint64_t{1} << (folded[i] & 63);
      if (i + 1 < folded.size()) AddPair((uint32_t{folded[i]} << 16) | folded[i + 1]);
    }
  }
  std::vector<uint64_t> Take() {
    std::vector<uint64_t> out;
    for (uint32_t w = 0; w < kUnitWords; ++w) {
      for (uint64_t bits = units_[w]; bits != 0; bits &= bits - 1) {
        out.push_back(UnitGram(static_cast<char16_t>(w * 64 + static_cast<uint32_t>(std::countr_zero(bits)))));
      }
    }
    const size_t units = out.size();
    if (zeroPair_) out.push_back(PairGram(0, 0));
    for (const uint32_t key : slots_) {
      if (key != 0) out.push_back(PairGram(static_cast<char16_t>(key >> 16), static_cast<char16_t>(key & 0xFFFF)));
    }
    std::sort(out.begin() + static_cast<ptrdiff_t>(units), out.end());
    return out;  // units are below every pair, so the whole is sorted
  }

 private:
  static constexpr uint32_t kUnitWords = 0x10000 / 64;
  void AddPair(uint32_t key) {
    if (key == 0) {
      zeroPair_ = true;  // 0 marks an empty slot
      return;
    }
    const size_t mask = slots_.size() - 1;
    for (size_t at = (key * 2654435761u) & mask;; at = (at + 1) & mask) {
      if (slots_[at] == key) return;
      if (slots_[at] == 0) {
        slots_[at] = key;
        if (++count_ * 2 > slots_.size()) Grow();
        return;
      }
    }
  }
  void Grow() {
    std::vector<uint32_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const uint32_t key : old) {
      if (key == 0) continue;
      size_t at = (key * 2654435761u) & mask;
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = key;
    }
  }
  std::vector<uint64_t> units_;
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
  bool zeroPair_ = false;
};

// A text's grams under every preparation: its fold, and where a unit is not plain the folds of the others too.
void AddText(TextView text, GramSet& grams, Text& folded) {
  IndexFold(text, folded);
  grams.AddFolded(folded);
  bool allPlain = true;
  for (const char16_t c : text) {
    if (c >= 0x80 && !IsPlain(c)) {
      allPlain = false;
      break;
    }
  }
  if (allPlain) return;
  for (int v = 0; v < kVariants; ++v) {
    IndexFold(Variant(text, v), folded);
    grams.AddFolded(folded);
  }
}

// A literal run of the keyword: one unit needs its gram, more need their pairs. A run holding a surrogate adds
// nothing (its code point's folding is not a unit's), which only narrows less.
void AddFragment(TextView folded, std::vector<uint64_t>& out) {
  if (std::any_of(folded.begin(), folded.end(), IsSurrogate)) return;
  if (folded.size() == 1) out.push_back(UnitGram(folded[0]));
  for (size_t i = 0; i + 1 < folded.size(); ++i) out.push_back(PairGram(folded[i], folded[i + 1]));
}

// What the matcher makes of one literal character of the keyword: each is prepared alone, with the run's options.
void PrepareLiteral(char16_t c, bool foldCase, bool narrow, Text& out) {
  Text one;
  if (narrow) {
    AppendNarrow(TextView(&c, 1), one);
  } else {
    one.push_back(c);
  }
  if (foldCase) CaseFoldInPlace(one);
  out += one;
}

}  // namespace

void IndexFold(TextView text, Text& out) {
  out.clear();
  const bool ascii = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
  if (ascii) {
    out.assign(text);
    for (char16_t& c : out) {
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return;
  }
  AppendNarrow(text, out);
  CaseFoldInPlace(out);
}

std::vector<uint64_t> TextGrams(TextView text) {
  GramSet grams;
  Text folded;
  AddText(text, grams, folded);
  return grams.Take();
}

std::vector<uint64_t> SheetGrams(const Book& book, int32_t sheet) {
  GramSet grams;
  Text folded, text;
  // A string shared by many cells (the pool of a package) gives its grams once.
  std::vector<bool> seen(book.StringCount(), false);
  for (const Column& column : book.Sheets()[sheet].columns) {
    for (const Cell& cell : column) {
      if (cell.kind == CellKind::String) {
        if (cell.small != 0 && book.FormatOf(cell).ChangesText()) AddText(book.ShownText(cell), grams, folded);
        if (cell.stringId < seen.size()) {
          if (seen[cell.stringId]) continue;
          seen[cell.stringId] = true;
        }
        AddText(book.String(cell.stringId), grams, folded);
        continue;
      }
      text = book.TextOf(cell);
      AddText(text, grams, folded);
      const Text shown = book.ShownText(cell);
      if (shown != text) AddText(shown, grams, folded);
    }
  }
  return grams.Take();
}

QueryGrams KeywordGrams(const xl::FindArgs& find, const SubKeywords& sub) {
  const TextView subKeywords = sub.text;
  QueryGrams q;
  const bool foldCase = !find.matchCase, narrow = !find.matchByte;
  Text run, folded;
  auto endRun = [&] {
    if (run.empty()) return;
    IndexFold(run, folded);
    AddFragment(folded, q.grams);
    run.clear();
  };
  const Text& w = find.what;
  for (size_t i = 0; i < w.size(); ++i) {
    const char16_t c = w[i];
    if (c == u'~' && i + 1 < w.size() && (w[i + 1] == u'*' || w[i + 1] == u'?' || w[i + 1] == u'~')) {
      PrepareLiteral(w[++i], foldCase, narrow, run);
    } else if (c == u'*' || c == u'?') {
      endRun();
    } else {
      PrepareLiteral(c, foldCase, narrow, run);
    }
  }
  endRun();
  // The sub keywords are compared after their own preparation (hit_test.h), as the value text is.
  size_t begin = 0;
  while (!subKeywords.empty()) {
    const size_t comma = subKeywords.find(u',', begin);
    const TextView item = subKeywords.substr(begin, comma == TextView::npos ? TextView::npos : comma - begin);
    Text prepared = sub.trim ? Trim(item) : Text(item);
    if (!sub.width) prepared = ToNarrow(prepared);
    if (!sub.matchCase) prepared = ToUpper(prepared);
    IndexFold(prepared, folded);
    AddFragment(folded, q.grams);
    if (comma == TextView::npos) break;
    begin = comma + 1;
  }
  // Only stars and question marks, or literals that give no gram: every sheet may hold a match.
  q.all = q.grams.empty();
  std::sort(q.grams.begin(), q.grams.end());
  q.grams.erase(std::unique(q.grams.begin(), q.grams.end()), q.grams.end());
  return q;
}

}  // namespace tavrin::engine::index
