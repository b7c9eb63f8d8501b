// The hits matched once per sheet answer every find step exactly as the walk over the cells does, whatever the
// range and the cell the step starts after, also when the sheet is matched on several threads.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "engine/find/find_hits.h"
#include "engine/find/sheet_find.h"
#include "engine/object_model/engine_application.h"
#include "support/find_walk.h"

namespace tavrin::engine {
namespace {

// A sheet of scattered cells, a few of which hold the keyword, with numbers and a formatted number among them.
std::shared_ptr<Book> ScatteredBook(int32_t rows, int32_t columns, unsigned seed) {
  auto book = std::make_shared<Book>();
  book->AddSheet(u"S", SheetKind::Worksheet);
  book->AddSheet(u"Other", SheetKind::Worksheet);
  const uint16_t yen = book->AddFormat(u"\"key\"0");
  std::mt19937 random(seed);
  for (int32_t c = 1; c <= columns; ++c) {
    for (int32_t r = 1; r <= rows; ++r) {
      switch (random() % 16) {
        case 0: book->SetText(0, r, c, u"a key here"); break;
        case 1: book->SetText(0, r, c, u"KEY"); break;
        case 2: book->SetNumber(0, r, c, 7, false, yen); break;  // shows "key7"
        case 3: book->SetNumber(0, r, c, 12.5, false); break;
        case 4: book->SetText(0, r, c, u"nothing"); break;
        default: break;  // empty
      }
    }
  }
  book->SetText(1, 3, 3, u"key on the other sheet");
  book->Finish();
  return book;
}

xl::FindArgs Find(const char16_t* what) {
  xl::FindArgs args;
  args.what = what;
  return args;
}

// The cells a find steps through from A1 until it comes back to its first hit, at most `most`.
template <typename Step>
std::vector<CellPos> Cycle(Step step, size_t most = 200000) {
  std::vector<CellPos> cells;
  for (std::optional<CellPos> hit = step(CellPos{1, 1}); hit && cells.size() < most; hit = step(*hit)) {
    if (!cells.empty() && *hit == cells.front()) break;
    cells.push_back(*hit);
  }
  return cells;
}

// Every step from every start cell of interest agrees with the walk.
void ExpectSameAsTheWalk(const std::shared_ptr<Book>& book, const xl::FindArgs& args, unsigned threads) {
  FindHits hits(book, args);
  const FindMatcher matcher(args);
  const CellRect rects[] = {
      {1, 1, 1048576, 256},  // the whole grid
      {1, 1, 40, 12},        // the used range
      {5, 3, 17, 6},         // inside it
      {1, 4, 40, 4},         // one column
      {9, 1, 9, 12},         // one row
      {6, 6, 6, 6},          // one cell
      {1, 20, 100, 30},      // right of every cell
      {30, 2, 10, 5},        // top below bottom: nothing
  };
  for (const CellRect& rect : rects) {
    std::vector<CellPos> starts = {{rect.top, rect.left}, {rect.bottom, rect.right}, {1, 1}, {40, 12}, {0, 0}};
    for (int32_t r = rect.top; r <= std::min(rect.bottom, 41); r += 3) {
      for (int32_t c = rect.left; c <= std::min(rect.right, 13); c += 2) starts.push_back({r, c});
    }
    for (const CellPos& after : starts) {
      EXPECT_EQ(hits.Next(0, rect, after, threads), FindInSheet(*book, 0, rect, after, matcher))
          << "rect " << rect.top << "," << rect.left << "," << rect.bottom << "," << rect.right << " after "
          << after.row << "," << after.column;
    }
    // And the walk the search makes, each step from the hit before.
    std::optional<CellPos> walked = FindInSheet(*book, 0, rect, {rect.top, rect.left}, matcher);
    std::optional<CellPos> stepped = hits.Next(0, rect, {rect.top, rect.left}, threads);
    for (int step = 0; step < 400 && walked; ++step) {
      ASSERT_EQ(stepped, walked) << "step " << step;
      walked = FindInSheet(*book, 0, rect, *walked, matcher);
      const Cell* cell = nullptr;
      stepped = hits.Next(0, rect, *stepped, threads, &cell);
      if (stepped) {
        EXPECT_EQ(cell, book->Find(0, stepped->row, stepped->column)) << "the cell found is the book's";
      }
    }
    EXPECT_EQ(stepped, walked);
  }
  EXPECT_EQ(hits.Next(1, rects[0], {1, 1}, threads), FindInSheet(*book, 1, rects[0], {1, 1}, matcher));
  EXPECT_FALSE(hits.Next(2, rects[0], {1, 1}, threads)) << "no such sheet";
}

TEST(FindHits, EveryStepIsTheWalksStep) {
  const auto book = ScatteredBook(40, 12, 1);
  for (const char16_t* what : {u"key", u"KEY", u"k?y", u"*", u"12.5", u"absent"}) {
    SCOPED_TRACE(ToUtf8(what));
    ExpectSameAsTheWalk(book, Find(what), 1);
  }
  xl::FindArgs whole = Find(u"key");
  whole.lookAt = xl::xlWhole;
  whole.matchCase = true;
  ExpectSameAsTheWalk(book, whole, 1);
}

// A sheet large enough to be matched on several threads, in runs that split its columns: the hits and their order
// are those of one thread.
TEST(FindHits, ALargeSheetMatchedOnThreadsKeepsTheOrder) {
  const auto book = ScatteredBook(120000, 3, 2);
  const xl::FindArgs args = Find(u"key");
  FindHits one(book, args), many(book, args);
  const CellRect rect{1, 1, 1048576, 256};
  const std::vector<CellPos> a = Cycle([&](CellPos after) { return one.Next(0, rect, after, 1); });
  const std::vector<CellPos> b = Cycle([&](CellPos after) { return many.Next(0, rect, after, 8); });
  EXPECT_GT(a.size(), 60000u);
  EXPECT_EQ(a, b);
  const FindMatcher matcher(args);
  for (const CellPos after : {CellPos{1, 1}, CellPos{119999, 1}, CellPos{120000, 3}, CellPos{60000, 2}}) {
    EXPECT_EQ(many.Next(0, rect, after, 8), FindInSheet(*book, 0, rect, after, matcher));
  }
}

// Texts from characters that folding and the narrow form tell apart or make one: ASCII and full-width letters,
// the Kelvin sign and the long s (whose folded forms are k and s), katakana of both widths with voiced ones,
// kanji and hiragana, digits of both widths, spaces of both widths and the pattern's own signs.
const char16_t kAlphabet[] = u"aAｓSｓsKkｋＫ\u212A\u017Fｶカガﾞｸグﾃテデ東京都とう1１ 　*?~";

Text RandomText(std::mt19937& random, size_t most) {
  const size_t alphabet = sizeof kAlphabet / sizeof kAlphabet[0] - 1;
  Text text;
  for (size_t n = random() % (most + 1); n > 0; --n) text.push_back(kAlphabet[random() % alphabet]);
  return text;
}

// Cells whose strings are stored side by side, shared by several cells, empty, or long enough to be stored on their
// own; a few shown through a text format, and numbers among them.
std::shared_ptr<Book> RandomTextBook(unsigned seed) {
  auto book = std::make_shared<Book>();
  book->AddSheet(u"S", SheetKind::Worksheet);
  const uint16_t quoted = book->AddFormat(u"\"<\"@\">\"");
  std::mt19937 random(seed);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(book->AddString(RandomText(random, 9)));
  Text longText(300000, u'x');
  longText += RandomText(random, 6);
  ids.push_back(book->AddString(longText));
  for (int i = 0; i < 100; ++i) ids.push_back(book->AddString(RandomText(random, 5)));
  ids.push_back(book->AddString(Text(300000, u'ｋ') + u"東京"));
  for (int i = 0; i < 50; ++i) ids.push_back(book->AddString(RandomText(random, 5)));
  for (int32_t c = 1; c <= 6; ++c) {
    for (int32_t r = 1; r <= 120; ++r) {
      const unsigned kind = random() % 10;
      if (kind < 7)
        book->SetString(0, r, c, ids[random() % ids.size()], kind == 0 ? quoted : 0);
      else if (kind == 7)
        book->SetNumber(0, r, c, static_cast<double>(random() % 200), false);
    }
  }
  book->Finish();
  return book;
}

// Every string matched once, and only those that hold one of the needles in full, finds exactly the cells that
// matching each cell finds, under every combination of the options.
TEST(FindHits, MatchingEachStringOnceFindsWhatMatchingEachCellFinds) {
  std::mt19937 random(7);
  std::vector<Text> patterns = {u"k",  u"K",  u"ｋ", u"s",    u"S",     u"ſ",   u"ｶ",   u"カ",
                                u"ガ", u"ﾞ",  u"ｶﾞ", u"東京", u"東*都", u"?京", u"1",   u"１",
                                u"~*", u"~?", u"*",  u"?",    u"",      u"　",  u"a?k", u"xｋ"};
  for (int i = 0; i < 24; ++i) patterns.push_back(RandomText(random, 3));
  const CellRect rect{1, 1, 1048576, 256};
  for (unsigned seed : {1u, 2u}) {
    const auto book = RandomTextBook(seed);
    for (const Text& what : patterns) {
      for (int options = 0; options < 8; ++options) {
        xl::FindArgs args;
        args.what = what;
        args.lookAt = options & 1 ? xl::xlWhole : xl::xlPart;
        args.matchCase = (options & 2) != 0;
        args.matchByte = (options & 4) != 0;
        SCOPED_TRACE(ToUtf8(what) + " options " + std::to_string(options) + " seed " + std::to_string(seed));
        const FindMatcher matcher(args);
        FindHits hits(book, args);
        const auto walked = Cycle([&](CellPos after) { return FindInSheet(*book, 0, rect, after, matcher); }, 1000);
        const auto stepped = Cycle([&](CellPos after) { return hits.Next(0, rect, after, 1); }, 1000);
        ASSERT_EQ(stepped, walked);
      }
    }
  }
}

// The needles are every code unit that a one-character pattern matches, checked over every code unit: since a text
// is prepared a code unit at a time, a text without a needle can match no pattern with that literal.
TEST(FindHits, NeedlesAreEveryFormOfTheLiteral) {
  for (const char16_t* what : {u"k", u"s", u"ｶ", u"ﾞ", u"1", u" ", u"東", u"i", u"ß"}) {
    for (int options = 0; options < 4; ++options) {
      xl::FindArgs args;
      args.what = what;
      args.matchCase = (options & 1) != 0;
      args.matchByte = (options & 2) != 0;
      const FindMatcher matcher(args);
      const Text& needles = matcher.Needles();
      if (needles.empty()) continue;  // too many forms: every text is matched in full
      for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const Text text(1, static_cast<char16_t>(u));
        if (matcher.Matches(text)) {
          EXPECT_NE(needles.find(static_cast<char16_t>(u)), Text::npos)
              << ToUtf8(what) << " options " << options << " matches U+" << std::hex << u;
        }
      }
    }
  }
}

// A book of more strings than one thread matches alone: its strings matched in pieces on several threads give the
// hits of one thread.
TEST(FindHits, ManyStringsMatchedOnThreadsGiveTheSameHits) {
  auto book = std::make_shared<Book>();
  book->AddSheet(u"S", SheetKind::Worksheet);
  std::mt19937 random(3);
  for (int32_t r = 1; r <= 150000; ++r) {
    book->SetText(0, r, 1 + r % 3, RandomText(random, 6) + (r % 997 == 0 ? u"ｋｅｙ" : u""));
  }
  book->Finish();
  xl::FindArgs args;
  args.what = u"KEY";
  const CellRect rect{1, 1, 1048576, 256};
  FindHits one(book, args), many(book, args);
  const std::vector<CellPos> a = Cycle([&](CellPos after) { return one.Next(0, rect, after, 1); });
  const std::vector<CellPos> b = Cycle([&](CellPos after) { return many.Next(0, rect, after, 8); });
  EXPECT_GE(a.size(), 150u);
  EXPECT_EQ(a, b);
}

TEST(FindHits, SameFindTellsEverySettingApart) {
  const xl::FindArgs base = Find(u"key");
  EXPECT_TRUE(SameFind(base, base));
  std::vector<xl::FindArgs> others(5, base);
  others[0].what = u"Key";
  others[1].lookAt = xl::xlWhole;
  others[2].matchCase = true;
  others[3].matchByte = true;
  others[4].lookIn = xl::xlFormulas;
  for (const xl::FindArgs& other : others) EXPECT_FALSE(SameFind(base, other));
}

// Through the object model: books read ahead for one find, then searched with it and with another, give the
// cells the walk gives.
TEST(FindHits, ReadAheadForAFindAnswersThatFindAndAnyOther) {
  const std::string dir = TAVRIN_ENGINE_FIXTURES;
  const std::string path = dir + "/find_order.xlsx";
  auto walk = [](EngineFactory& factory, const std::string& file, const char16_t* what) {
    auto app = factory.Create();
    auto book = app->GetWorkbooks()->Open(FromUtf8(file));
    if (!book) return std::vector<Text>{};
    auto sheet = book->Worksheets(u"Order");
    auto range = sheet->RangeOf(*sheet->Cells(1, u"A"), *sheet->Cells(sheet->RowsCount(), u"C"));
    return testing::FindWalk(*range, Find(what));
  };
  EngineFactory plain;
  const std::vector<Text> expected = walk(plain, path, u"key");
  ASSERT_EQ(expected, (std::vector<Text>{u"$A$5", u"$A$9", u"$B$2", u"$A$1"}));

  EngineFactory ahead;
  ahead.ReadAhead({path, dir + "/find_order.xls"}, 2, Find(u"key"));
  EXPECT_EQ(walk(ahead, path, u"key"), expected);
  EXPECT_EQ(walk(ahead, dir + "/find_order.xls", u"absent"), std::vector<Text>{}) << "read ahead for another find";

  EngineFactory other;
  other.ReadAhead({path}, 2, Find(u"absent"));
  EXPECT_EQ(walk(other, path, u"key"), expected);
}

}  // namespace
}  // namespace tavrin::engine
