// The gram property the index rests on: whenever the find (under any of its option sets) or the sub keyword test
// matches a keyword in a text, the keyword's grams are among the text's. Checked code point by code point over the
// fold tables, then over pairs drawn at random; and the query's split of a keyword, case by case.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <unordered_map>

#include "engine/find/find_matcher.h"
#include "engine/index/grams.h"
#include "search/hit_test.h"

namespace tavrin::engine::index {
namespace {

bool IsSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

bool Within(const std::vector<uint64_t>& needed, const std::vector<uint64_t>& held) {
  return std::includes(held.begin(), held.end(), needed.begin(), needed.end());
}

struct OptionSet {
  bool matchCase, matchByte;
  int lookAt;
};
constexpr OptionSet kOptionSets[] = {
    {false, false, xl::xlPart}, {true, false, xl::xlPart}, {false, true, xl::xlPart},
    {true, true, xl::xlPart},   {true, true, xl::xlWhole},
};

xl::FindArgs Find(Text what, const OptionSet& o) {
  xl::FindArgs a;
  a.what = std::move(what);
  a.matchCase = o.matchCase;
  a.matchByte = o.matchByte;
  a.lookAt = o.lookAt;
  return a;
}

// What the matcher compares a one-unit text as: its narrow form and its case folding when those are not told apart.
Text Prepared(char16_t u, const OptionSet& o) {
  Text t(1, u);
  if (!o.matchByte) t = ToNarrow(t);
  if (!o.matchCase) CaseFoldInPlace(t);
  return t;
}

// Every code point as a one-character keyword, against every code point whose prepared form holds the keyword's
// first prepared unit (the only texts of one character it can match), under every option set.
TEST(GramProperty, EveryCodePointAsKeywordAndText) {
  std::vector<std::vector<uint64_t>> textGrams(0x10000);
  for (uint32_t u = 0; u < 0x10000; ++u) {
    if (!IsSurrogate(u)) textGrams[u] = TextGrams(Text(1, static_cast<char16_t>(u)));
  }
  size_t checked = 0;
  for (const OptionSet& o : kOptionSets) {
    std::unordered_map<char16_t, std::vector<char16_t>> holding;
    for (uint32_t u = 0; u < 0x10000; ++u) {
      if (IsSurrogate(u)) continue;
      for (const char16_t p : Prepared(static_cast<char16_t>(u), o)) holding[p].push_back(static_cast<char16_t>(u));
    }
    for (uint32_t c = 0; c < 0x10000; ++c) {
      if (IsSurrogate(c) || c == u'*' || c == u'?' || c == u'~') continue;
      const Text keyword(1, static_cast<char16_t>(c));
      const xl::FindArgs args = Find(keyword, o);
      const FindMatcher matcher(args);
      const QueryGrams q = KeywordGrams(args);
      ASSERT_FALSE(q.all) << c;
      const Text prepared = Prepared(static_cast<char16_t>(c), o);
      if (prepared.empty()) continue;
      for (const char16_t u : holding[prepared[0]]) {
        const Text text(1, u);
        if (!matcher.Matches(text)) continue;
        ++checked;
        ASSERT_TRUE(Within(q.grams, textGrams[u]))
            << "keyword U+" << std::hex << c << " matches U+" << uint32_t{u} << " (case " << o.matchCase << ", width "
            << o.matchByte << ") without its grams";
      }
    }
  }
  EXPECT_GT(checked, 65536u * 4);
}

// Pairs of characters drawn at random from the characters that folding or the narrow form changes (and a few
// that it does not), as a keyword against texts built of the forms that match them, with and without wildcards.
TEST(GramProperty, RandomPairsWithWildcards) {
  std::vector<char16_t> interesting;
  for (uint32_t u = 0x20; u < 0x10000; ++u) {
    if (IsSurrogate(u)) continue;
    const Text t(1, static_cast<char16_t>(u));
    Text f;
    IndexFold(t, f);
    if (f != t || ToUpper(t) != t) interesting.push_back(static_cast<char16_t>(u));
  }
  for (const char16_t c : std::u16string_view(u"東京あア123 ")) interesting.push_back(c);
  std::mt19937 rng(24);
  auto pick = [&] { return interesting[rng() % interesting.size()]; };
  size_t matched = 0;
  for (int i = 0; i < 40000; ++i) {
    const OptionSet& o = kOptionSets[rng() % std::size(kOptionSets)];
    const char16_t a = pick(), b = pick();
    if (a == u'*' || a == u'?' || a == u'~' || b == u'*' || b == u'?' || b == u'~') continue;
    Text keyword{a, b};
    if (rng() % 4 == 0) keyword.insert(1, 1, rng() % 2 ? u'*' : u'?');
    // Texts that hold a form of each character: the same, or one of their case or width variants.
    Text text;
    for (const char16_t c : Text{a, b}) {
      const Text forms[] = {Text(1, c), ToUpper(Text(1, c)), ToLower(Text(1, c)), ToNarrow(Text(1, c))};
      text += forms[rng() % 4];
      if (keyword.size() == 3 && text.size() == 1) text += u"x";
    }
    const xl::FindArgs args = Find(keyword, o);
    if (!FindMatcher(args).Matches(text)) continue;
    ++matched;
    ASSERT_TRUE(Within(KeywordGrams(args).grams, TextGrams(text))) << ToUtf8(keyword) << " in " << ToUtf8(text);
  }
  EXPECT_GT(matched, 2000u);
}

// The sub keywords are compared upper-cased and narrowed (or not) as the run's boxes say, against the value text:
// every code point as a sub keyword, against the texts its comparison matches.
TEST(GramProperty, SubKeywordsUnderTheirOwnComparison) {
  size_t checked = 0;
  for (const bool matchCase : {false, true}) {
    for (const bool width : {false, true}) {
      std::unordered_map<Text, std::vector<char16_t>> byComparable;
      auto comparable = [&](char16_t c) {
        Text t(1, c);
        if (!width) t = ToNarrow(t);
        if (!matchCase) t = ToUpper(t);
        return t;
      };
      for (uint32_t u = 1; u < 0x10000; ++u) {
        if (!IsSurrogate(u)) byComparable[comparable(static_cast<char16_t>(u))].push_back(static_cast<char16_t>(u));
      }
      for (const auto& [form, units] : byComparable) {
        for (const char16_t sub : units) {
          if (sub == u',' || sub == u' ' || sub == u'\u3000') continue;
          const SubKeywords subs{Text(1, sub), matchCase, width, false};
          const std::vector<uint64_t> needed = KeywordGrams(Find(u"*", kOptionSets[0]), subs).grams;
          for (const char16_t value : units) {
            const Text text(1, value);
            if (!SubKeywordTest(text, subs.text, matchCase, width, false)) continue;
            ++checked;
            ASSERT_TRUE(Within(needed, TextGrams(text)))
                << std::hex << "sub U+" << uint32_t{sub} << " in U+" << uint32_t{value};
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 65536u * 3);
}

struct SplitCase {
  const char16_t* keyword;
  bool matchCase, matchByte;
  std::vector<uint64_t> grams;  // sorted
  bool all;
};

std::vector<uint64_t> Sorted(std::vector<uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(KeywordGrams, SplitsAtUnescapedWildcards) {
  const SplitCase cases[] = {
      {u"東京", false, false, {PairGram(u'東', u'京')}, false},
      {u"東", false, false, {UnitGram(u'東')}, false},
      {u"東京都", false, false, Sorted({PairGram(u'東', u'京'), PairGram(u'京', u'都')}), false},
      {u"*", false, false, {}, true},
      {u"??*?", false, false, {}, true},
      {u"a*b", false, false, {UnitGram(u'a'), UnitGram(u'b')}, false},
      {u"ab?c", false, false, Sorted({PairGram(u'a', u'b'), UnitGram(u'c')}), false},
      {u"~*", false, false, {UnitGram(u'*')}, false},
      {u"a~?b", false, false, Sorted({PairGram(u'a', u'?'), PairGram(u'?', u'b')}), false},
      {u"~~", false, false, {UnitGram(u'~')}, false},
      {u"a~b", false, false, Sorted({PairGram(u'a', u'~'), PairGram(u'~', u'b')}), false},
      // Case and width fold into the grams whatever the options: the stored grams are of the loosest fold.
      {u"AB", true, true, {PairGram(u'a', u'b')}, false},
      {u"ＡＢ", false, false, {PairGram(u'a', u'b')}, false},
      {u"ガ", false, false, {PairGram(u'ｶ', u'ﾞ')}, false},
      {u"ガ", true, true, {PairGram(u'ｶ', u'ﾞ')}, false},
  };
  for (const SplitCase& c : cases) {
    xl::FindArgs a;
    a.what = c.keyword;
    a.matchCase = c.matchCase;
    a.matchByte = c.matchByte;
    const QueryGrams q = KeywordGrams(a);
    EXPECT_EQ(q.grams, c.grams) << ToUtf8(c.keyword);
    EXPECT_EQ(q.all, c.all) << ToUtf8(c.keyword);
  }
}

TEST(KeywordGrams, SubKeywordsAddTheirs) {
  xl::FindArgs a;
  a.what = u"東";
  const QueryGrams q = KeywordGrams(a, SubKeywords{u" 京都 ,x,", false, false, true});
  EXPECT_EQ(q.grams, Sorted({UnitGram(u'東'), PairGram(u'京', u'都'), UnitGram(u'x')}));
}

// A text is folded unit by unit as its grams are taken: the grams must be those of the whole text's fold (units
// whose fold is two units, pairs across ASCII and wider units, full-width and half-width forms), and a text with a
// unit that other preparations treat otherwise holds the fold's grams and more.
TEST(TextGrams, AreTheGramsOfTheWholeFold) {
  struct Case {
    const char16_t* text;
    bool exact;  // every unit plain: nothing beyond the fold's grams
  };
  const Case cases[] = {
      {u"ABC-123", true},   {u"東京都Ｔｏｋｙｏ", true},
      {u"ガギグ", true},    {u"ｶﾞｷﾞ x", true},
      {u"Aガb東", true},    {u"a", true},
      {u"", true},          {u"Straße", false},
      {u"ﬁle 東京", false}, {u"x\xD83D\xDE00y", false},
  };
  for (const Case& c : cases) {
    Text folded;
    IndexFold(c.text, folded);
    std::vector<uint64_t> expected;
    for (size_t i = 0; i < folded.size(); ++i) {
      expected.push_back(UnitGram(folded[i]));
      if (i + 1 < folded.size()) expected.push_back(PairGram(folded[i], folded[i + 1]));
    }
    expected = Sorted(expected);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    const std::vector<uint64_t> grams = TextGrams(c.text);
    EXPECT_TRUE(Within(expected, grams)) << ToUtf8(c.text);
    if (c.exact) {
      EXPECT_EQ(grams, expected) << ToUtf8(c.text);
    }
  }
}

TEST(SheetGrams, HoldTheValueAndTheShownText) {
  Book book;
  const int32_t s = book.AddSheet(u"S", SheetKind::Worksheet);
  book.SetNumber(s, 1, 1, 0.5, false, book.AddFormat(u"0.0%"));
  book.SetText(s, 2, 1, u"Ab");
  book.Finish();
  const std::vector<uint64_t> grams = SheetGrams(book, s);
  auto holds = [&](uint64_t g) { return std::binary_search(grams.begin(), grams.end(), g); };
  EXPECT_TRUE(holds(PairGram(u'0', u'%')));  // shown: "50.0%"
  EXPECT_TRUE(holds(PairGram(u'.', u'5')));  // value: "0.5"
  EXPECT_TRUE(holds(PairGram(u'a', u'b')));  // folded
  EXPECT_FALSE(holds(PairGram(u'A', u'b')));
  EXPECT_TRUE(std::is_sorted(grams.begin(), grams.end()));
}

// The grams of number cells are exactly those of their value text and shown text, whatever path takes them: whole
// numbers at the edges of General's plain form, the sign, -0, fractions, and formats other than General.
TEST(SheetGrams, OfNumbersAreThoseOfTheirTexts) {
  const double values[] = {0.0,
                           -0.0,
                           1,
                           -1,
                           7,
                           10,
                           -10,
                           99999999999.0,
                           -99999999999.0,
                           1e11,
                           -1e11,
                           123456789012.0,
                           1e15,
                           9007199254740993.0,
                           0.5,
                           -2.25,
                           1e-7,
                           12345.678,
                           2e9,
                           -2147483648.0};
  const char16_t* formats[] = {nullptr, u"0.00", u"#,##0", u"@", u"yyyy/m/d"};
  for (const char16_t* code : formats) {
    Book book;
    const int32_t s = book.AddSheet(u"S", SheetKind::Worksheet);
    const uint16_t format = code ? book.AddFormat(code) : 0;
    int32_t row = 1;
    for (const double v : values) book.SetNumber(s, row++, 1, v, false, format);
    book.Finish();
    std::vector<uint64_t> expected;
    for (const Cell& cell : book.Sheets()[s].columns[0]) {
      for (const Text& text : {book.TextOf(cell), book.ShownText(cell)}) {
        const std::vector<uint64_t> g = TextGrams(text);
        expected.insert(expected.end(), g.begin(), g.end());
      }
    }
    expected = Sorted(expected);
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(SheetGrams(book, s), expected) << (code ? ToUtf8(code) : "General");
  }
}

// A sheet of many texts (thousands of distinct pairs of kanji, kana, ASCII and the pairs across them, enough to
// grow the gathering's tables): its grams are the sorted union of its texts' folds' units and pairs, each once.
TEST(SheetGrams, AreTheSortedUnionOfTheirTexts) {
  const std::u16string pool = u"東京都大阪府ひらがなカタカナｶﾀｶﾅabcXYZ0123-/ 株式会社山田商事";
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  Book book;
  const int32_t s = book.AddSheet(u"S", SheetKind::Worksheet);
  std::set<uint64_t> expected;
  for (int32_t row = 1; row <= 3000; ++row) {
    Text text;
    const uint32_t length = 1 + next() % 12;
    for (uint32_t i = 0; i < length; ++i) text.push_back(pool[next() % pool.size()]);
    book.SetText(s, row, 1 + static_cast<int32_t>(next() % 3), text);
    // Every unit of the pool is plain: the grams are those of the fold, worked out here unit by unit.
    Text folded;
    IndexFold(text, folded);
    for (size_t i = 0; i < folded.size(); ++i) {
      expected.insert(UnitGram(folded[i]));
      if (i + 1 < folded.size()) expected.insert(PairGram(folded[i], folded[i + 1]));
    }
  }
  book.Finish();
  EXPECT_EQ(SheetGrams(book, s), std::vector<uint64_t>(expected.begin(), expected.end()));
}
}  // namespace
}  // namespace tavrin::engine::index
