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

// A code unit's fold, and whether it is the fold of every preparation of it ("plain"): a text of plain units alone
// has the grams of its fold under every option set, and needs no more. Everything the search compares maps code
// point by code point, so a unit's fold and verdict hold within any text, and a text of plain units is folded unit
// by unit from this table, without the fold's calls. Surrogates (whose code point is in their pair) are never plain,
// nor a unit whose fold is longer than two units. Worked out for each unit the first time it is met, by any thread:
// an entry is the same whoever works it out.
constexpr uint64_t kKnown = uint64_t{1} << 63, kPlain = uint64_t{1} << 62;
uint64_t UnitFold(char16_t c) {
  static std::atomic<uint64_t> known[0x10000];  // kKnown | kPlain? | length << 32 | second << 16 | first
  uint64_t v = known[c].load(std::memory_order_relaxed);
  if (v == 0) {
    Text folded, other;
    IndexFold(TextView(&c, 1), folded);
    bool plain = !IsSurrogate(c) && !folded.empty() && folded.size() <= 2;
    for (int k = 0; k < kVariants && plain; ++k) {
      IndexFold(Variant(TextView(&c, 1), k), other);
      plain = other == folded;
    }
    v = kKnown;
    if (plain) {
      v |= kPlain | uint64_t{folded.size()} << 32 | folded[0];
      if (folded.size() == 2) v |= uint64_t{folded[1]} << 16;
    }
    known[c].store(v, std::memory_order_relaxed);
  }
  return v;
}

// Sorts 32-bit keys a byte at a time from the lowest (a pass is left out where every key has the same byte): a
// sheet's thousand or so pairs in a fraction of a comparison sort's time.
void RadixSort(std::vector<uint32_t>& keys) {
  std::vector<uint32_t> other(keys.size());
  for (int shift = 0; shift < 32; shift += 8) {
    size_t count[257] = {};
    for (const uint32_t k : keys) ++count[((k >> shift) & 0xFF) + 1];
    if (std::find(std::begin(count), std::end(count), keys.size()) != std::end(count)) continue;
    for (size_t i = 1; i < 257; ++i) count[i] += count[i - 1];
    for (const uint32_t k : keys) other[count[(k >> shift) & 0xFF]++] = k;
    keys.swap(other);
  }
}

// The grams of one sheet, gathered: single units as a bit set (a sheet holds a few hundred of them), pairs of ASCII
// units (digits, dates, codes, English words: most of a sheet's pairs) as a bit set of 128 x 128 that stays in the
// first-level cache, pairs of kana likewise, other pairs in a hash set of their 32 bits, so that the many repeats of
// a sheet's common pairs cost a probe each and only the distinct ones are sorted at the end.
class GramSet {
 public:
  GramSet() : units_(kUnitWords, 0), ascii_(kAsciiWords, 0), kana_(kKanaWords, 0), slots_(1024, 0) {}
  void AddFolded(TextView folded) {
    if (folded.empty()) return;
    char16_t prev = folded[0];
    AddUnit(prev);
    for (size_t i = 1; i < folded.size(); ++i) {
      const char16_t c = folded[i];
      AddUnit(c);
      AddPair(prev, c);
      prev = c;
    }
  }
  // A folded text given unit by unit.
  class Run {
   public:
    explicit Run(GramSet& set) : set_(set) {}
    void Add(char16_t c) {
      set_.AddUnit(c);
      if (started_) set_.AddPair(prev_, c);
      started_ = true;
      prev_ = c;
    }

   private:
    GramSet& set_;
    char16_t prev_ = 0;
    bool started_ = false;
  };
  std::vector<uint64_t> Take() {
    std::vector<uint64_t> out;
    for (uint32_t w = 0; w < kUnitWords; ++w) {
      for (uint64_t bits = units_[w]; bits != 0; bits &= bits - 1) {
        out.push_back(UnitGram(static_cast<char16_t>(w * 64 + static_cast<uint32_t>(std::countr_zero(bits)))));
      }
    }
    const size_t units = out.size();
    for (uint32_t w = 0; w < kAsciiWords; ++w) {
      for (uint64_t bits = ascii_[w]; bits != 0; bits &= bits - 1) {
        const uint32_t pair = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
        out.push_back(PairGram(static_cast<char16_t>(pair >> 7), static_cast<char16_t>(pair & 127)));
      }
    }
    const size_t ascii = out.size();
    // The ASCII pairs came out sorted: only the others are sorted (as their 32 bits, whose order is their grams'),
    // then merged with them.
    std::vector<uint32_t> keys;
    keys.reserve(count_);
    for (const uint32_t key : slots_) {
      if (key != 0) keys.push_back(key);
    }
    for (uint32_t w = 0; w < kKanaWords; ++w) {
      for (uint64_t bits = kana_[w]; bits != 0; bits &= bits - 1) {
        const uint32_t pair = w * 64 + static_cast<uint32_t>(std::countr_zero(bits));
        keys.push_back((uint32_t{0x3000} | pair >> 8) << 16 | 0x3000 | (pair & 0xFF));
      }
    }
    RadixSort(keys);
    for (const uint32_t key : keys)
      out.push_back(PairGram(static_cast<char16_t>(key >> 16), static_cast<char16_t>(key & 0xFFFF)));
    std::inplace_merge(out.begin() + static_cast<ptrdiff_t>(units), out.begin() + static_cast<ptrdiff_t>(ascii),
                       out.end());
    return out;  // units are below every pair, so the whole is sorted
  }

 private:
  static constexpr uint32_t kUnitWords = 0x10000 / 64;
  static constexpr uint32_t kAsciiWords = 128 * 128 / 64;
  // Pairs of two units of U+3000 to U+30FF (the ideographic space and punctuation, hiragana, katakana), as a bit
  // set of 256 x 256 (8 KB): the kana of Japanese text, spared the hash set's probes.
  static constexpr uint32_t kKanaWords = 256 * 256 / 64;
  void AddUnit(char16_t c) { units_[c >> 6] |= uint64_t{1} << (c & 63); }
  // The top bits of a multiplicative hash: a pair's two units both move it.
  size_t Slot(uint32_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void AddPair(char16_t a, char16_t b) {
    if ((a | b) < 0x80) {
      ascii_[(a << 1) | (b >> 6)] |= uint64_t{1} << (b & 63);
      return;
    }
    if (((a ^ 0x3000) | (b ^ 0x3000)) < 0x100) {
      kana_[((a & 0xFF) << 2) | ((b & 0xFF) >> 6)] |= uint64_t{1} << (b & 63);
      return;
    }
    // Never 0 (0 marks an empty slot): a pair that is not all ASCII has a unit above 0x7F.
    const uint32_t key = (uint32_t{a} << 16) | b;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Slot(key);; at = (at + 1) & mask) {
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
    --shift_;
    const size_t mask = slots_.size() - 1;
    for (const uint32_t key : old) {
      if (key == 0) continue;
      size_t at = Slot(key);
      while (slots_[at] != 0) at = (at + 1) & mask;
      slots_[at] = key;
    }
  }
  std::vector<uint64_t> units_;
  std::vector<uint64_t> ascii_;
  std::vector<uint64_t> kana_;
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
  int shift_ = 64 - 10;  // 1,024 slots
};

// A text's grams under every preparation: its fold, and where a unit is not plain the folds of the others too.
// A text of plain units (nearly all) is folded unit by unit as its grams are taken, without a copy.
void AddText(TextView text, GramSet& grams, Text& folded) {
  GramSet::Run run(grams);
  for (const char16_t c : text) {
    if (c < 0x80) {
      run.Add(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
      continue;
    }
    const uint64_t f = UnitFold(c);
    if (!(f & kPlain)) {
      // The grams of the units before it were the fold's too: the whole is taken again, with the other folds.
      IndexFold(text, folded);
      grams.AddFolded(folded);
      for (int v = 0; v < kVariants; ++v) {
        IndexFold(Variant(text, v), folded);
        grams.AddFolded(folded);
      }
      return;
    }
    run.Add(static_cast<char16_t>(f & 0xFFFF));
    if ((f >> 32 & 3) == 2) run.Add(static_cast<char16_t>(f >> 16 & 0xFFFF));
  }
}

// The text of a number shown as General, when it is a whole number of at most 11 digits: then its value text
// ("%.15G") and its General text are both its plain digits, with a minus sign. Most numbers of a sheet are such
// (ids, counts, amounts), and their digits are written here rather than by the two conversions and their copies.
size_t WholeDigits(double v, char16_t* out) {
  if (!(v > -1e11 && v < 1e11)) return 0;
  const auto whole = static_cast<int64_t>(v);
  if (static_cast<double>(whole) != v) return 0;
  uint64_t n = whole < 0 ? static_cast<uint64_t>(-whole) : static_cast<uint64_t>(whole);
  char16_t digits[12];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n != 0);
  size_t at = 0;
  if (whole < 0) out[at++] = u'-';
  while (count > 0) out[at++] = digits[--count];
  return at;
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
      if (cell.kind == CellKind::Number && book.FormatOf(cell).ShowsGeneral()) {
        char16_t digits[16];
        if (const size_t n = WholeDigits(cell.number, digits); n > 0) {
          AddText(TextView(digits, n), grams, folded);
          continue;
        }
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
