// The find's matching rules, case by case.
#include <gtest/gtest.h>

#include <random>

#include "engine/find/find_matcher.h"

namespace tavrin::engine {
namespace {

struct MatchCase {
  const char16_t* what;
  int lookAt;
  bool matchCase;
  bool matchByte;
  const char16_t* text;
  bool expected;
};

class FindMatcherTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FindMatcherTest, MatchesAsTheApplicationFinds) {
  const MatchCase& c = GetParam();
  xl::FindArgs args;
  args.what = c.what;
  args.lookAt = c.lookAt;
  args.matchCase = c.matchCase;
  args.matchByte = c.matchByte;
  FindMatcher matcher(args);
  EXPECT_EQ(matcher.Matches(c.text), c.expected)
      << ToUtf8(c.what) << " in " << ToUtf8(c.text) << " lookAt " << c.lookAt;
}

constexpr int W = xl::xlWhole, P = xl::xlPart;

INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatcherTest,
    ::testing::Values(
        // Part and whole.
        MatchCase{u"東京", P, false, false, u"東京都港区", true}, MatchCase{u"東京", W, false, false, u"東京都", false},
        MatchCase{u"東京都", W, false, false, u"東京都", true}, MatchCase{u"港区", P, false, false, u"東京都", false},
        // Case: folded unless told apart; full-width letters fold too.
        MatchCase{u"abc", P, false, false, u"xABCx", true}, MatchCase{u"abc", P, true, false, u"xABCx", false},
        MatchCase{u"ｂ", P, false, true, u"Ｂ", true},
        // Width: the narrow form on both sides unless told apart.
        MatchCase{u"ＡＢＣ", P, false, false, u"abc", true}, MatchCase{u"ＡＢＣ", P, false, true, u"abc", false},
        MatchCase{u"ガ", P, false, false, u"ｶﾞｽ", true}, MatchCase{u"ｶﾞ", P, true, false, u"ガス", true},
        MatchCase{u"ガ", P, true, true, u"ｶﾞｽ", false}, MatchCase{u"がす", P, false, false, u"ガス", false},
        MatchCase{u"a b", P, false, false, u"A\u3000B", true},
        // Wildcards.
        MatchCase{u"東*区", W, false, false, u"東京都港区", true},
        MatchCase{u"東*区", W, false, false, u"東京都港区役所", false},
        MatchCase{u"東*区", P, false, false, u"都東京都港区役所", true}, MatchCase{u"*", W, false, false, u"", true},
        MatchCase{u"*", P, false, false, u"anything", true}, MatchCase{u"a*", W, false, false, u"a", true},
        MatchCase{u"?", W, false, false, u"x", true}, MatchCase{u"?", W, false, false, u"xy", false},
        MatchCase{u"a?c", P, false, false, u"zzabczz", true}, MatchCase{u"a?c", P, false, false, u"ac", false},
        MatchCase{u"*a*b*c*", W, false, false, u"xaybzc", true}, MatchCase{u"*a*b*c*", W, false, false, u"cba", false},
        MatchCase{u"ab*ab", W, false, false, u"ab", false}, MatchCase{u"ab*ab", W, false, false, u"abab", true},
        MatchCase{u"?*?", W, false, false, u"a", false}, MatchCase{u"?*?", W, false, false, u"ab", true},
        // "~" escapes "*", "?" and "~"; before anything else it is itself.
        MatchCase{u"~*", W, false, false, u"*", true}, MatchCase{u"~*", W, false, false, u"a", false},
        MatchCase{u"5~?", P, false, false, u"55?", true}, MatchCase{u"5~?", P, false, false, u"555", false},
        MatchCase{u"~~", W, false, false, u"~", true}, MatchCase{u"~a", W, false, false, u"~a", true},
        MatchCase{u"a~", W, false, false, u"a~", true},
        // Full-width wildcards are plain characters, even when width is not told apart.
        MatchCase{u"a＊", W, false, false, u"a*", true}, MatchCase{u"a＊", W, false, false, u"abc", false}));

TEST(FindMatcher, TellsWhenOnlyTextCellsCanMatch) {
  auto mayMatchNumbers = [](const char16_t* what) {
    xl::FindArgs args;
    args.what = what;
    return FindMatcher(args).MayMatchNonText();
  };
  EXPECT_TRUE(mayMatchNumbers(u"12"));
  EXPECT_TRUE(mayMatchNumbers(u"2024/01"));
  EXPECT_TRUE(mayMatchNumbers(u"ＴＲＵＥ"));  // folds to "true"
  EXPECT_TRUE(mayMatchNumbers(u"Error 2007"));
  EXPECT_TRUE(mayMatchNumbers(u"1?5"));
  EXPECT_FALSE(mayMatchNumbers(u"東京"));
  EXPECT_FALSE(mayMatchNumbers(u"x1"));
}

}  // namespace
}  // namespace tavrin::engine

namespace tavrin::engine {
namespace {

// A keyword of kanji and hiragana is matched on the cell text as it is; the result must be the one of folding.
TEST(FindMatcher, KanjiKeywordsMatchAsIfFolded) {
  const struct {
    const char16_t* what;
    int lookAt;
    const char16_t* text;
    bool expected;
  } cases[] = {
      {u"東京", xl::xlPart, u"ＡＢＣ東京ガス", true},    {u"東京", xl::xlWhole, u"東京", true},
      {u"東京", xl::xlWhole, u"東京\u3000", false},      {u"東*都", xl::xlWhole, u"東京ｶﾞ都", true},
      {u"とうきょう", xl::xlPart, u"トウキョウ", false}, {u"東京", xl::xlPart, u"東 京", false},
  };
  for (const auto& c : cases) {
    xl::FindArgs args;
    args.what = c.what;
    args.lookAt = c.lookAt;
    EXPECT_EQ(FindMatcher(args).Matches(c.text), c.expected) << ToUtf8(c.what) << " in " << ToUtf8(c.text);
  }
}

}  // namespace
}  // namespace tavrin::engine

namespace tavrin::engine {
namespace {

// The search for a piece of the keyword inside a cell, which looks at several characters at once, finds what a
// plain search finds wherever the piece stands: at the start, across the blocks it looks at, at the very end.
TEST(FindMatcher, APieceIsFoundWhereverItStands) {
  const char16_t alphabet[] = {u'a', u'b', u'東', u'京'};
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    Text text(random() % 41, u'a');
    for (char16_t& c : text) c = alphabet[random() % 4];
    Text first(1 + random() % 3, u'a'), second(1 + random() % 2, u'a');
    for (char16_t& c : first) c = alphabet[random() % 4];
    for (char16_t& c : second) c = alphabet[random() % 4];
    xl::FindArgs args;
    args.matchCase = args.matchByte = true;  // the text as it is, so that a plain search is the oracle
    args.what = first;
    EXPECT_EQ(FindMatcher(args).Matches(text), text.find(first) != Text::npos)
        << ToUtf8(text) << " / " << ToUtf8(first);
    args.what = first + u"*" + second;
    const size_t at = text.find(first);
    const bool both = at != Text::npos && text.find(second, at + first.size()) != Text::npos;
    EXPECT_EQ(FindMatcher(args).Matches(text), both) << ToUtf8(text) << " / " << ToUtf8(args.what);
  }
}

}  // namespace
}  // namespace tavrin::engine
