// The search of one workbook against the application double: find order, the searched range, the sheet choice,
// the stop, and the close-down on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "harness.h"

namespace tavrin {
namespace {

using fake::Book;
using fake::Harness;
using fake::Sheet;
using Hits = std::vector<std::string>;

Book OneSheet(Sheet sheet) { return Book{{std::move(sheet)}}; }

// Every way out of BookSearch quits the instance, then closes the workbook (when there is one), and releases all.
struct CloseDownCase {
  const char* name;
  std::function<void(Harness&)> setup;
  bool workbookOpened;
};

class CloseDown : public ::testing::TestWithParam<CloseDownCase> {};

TEST_P(CloseDown, QuitsClosesAndReleasesOnEveryPath) {
  Harness h;
  h.factory.files[u"/d/a.xls"] = OneSheet(Sheet{u"S1"}.Put(u"A2", u"key1").Put(u"A3", u"key2"));
  h.factory.files[u"/d/a.xls"].sheets.push_back(Sheet{u"S2"}.Put(u"A2", u"key3"));
  GetParam().setup(h);
  h.Search(u"/d/a.xls");

  const fake::Record& r = h.factory.record;
  EXPECT_TRUE(r.AllReleased()) << "apps " << r.liveApps << " books " << r.liveBooks << " sheets " << r.liveSheets
                               << " ranges " << r.liveRanges;
  if (h.factory.createFails) {
    EXPECT_EQ(r.Count("Quit"), 0);
    return;
  }
  EXPECT_EQ(r.Count("Quit"), 1);
  EXPECT_EQ(r.Count("Close"), GetParam().workbookOpened ? 1 : 0);
  if (GetParam().workbookOpened) {
    EXPECT_LT(r.IndexOf("Quit"), r.IndexOf("Close"));
  }
  EXPECT_EQ(r.calls.back(), GetParam().workbookOpened ? "Close" : "Quit");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CloseDown,
    ::testing::Values(
        CloseDownCase{"searched_to_the_end", [](Harness&) {}, true},
        CloseDownCase{"no_application",
                      [](Harness& h) {
                        h.factory.createFails = true;
                        h.messages.ExpectError(kMsgNoFile);
                      },
                      false},
        CloseDownCase{"file_missing",
                      [](Harness& h) {
                        h.factory.files.clear();
                        h.messages.ExpectError(kMsgNoFile);
                      },
                      false},
        CloseDownCase{"no_sheet_selected",
                      [](Harness& h) {
                        h.window.sheets = {{u"S1", false}};
                        h.messages.ExpectError(kMsgNoSheet);
                      },
                      true},
        CloseDownCase{"stopped_after_a_found_cell",
                      [](Harness& h) {
                        h.window.onDoEvents = [&h] {
                          if (!h.sink.hits.empty()) h.state.gStop = 1;
                        };
                      },
                      true},
        CloseDownCase{"find_next_fails", [](Harness& h) { h.factory.findNextFailsAfter = 0; }, true},
        CloseDownCase{"address_fails", [](Harness& h) { h.factory.addressFails = true; }, true},
        CloseDownCase{"no_match", [](Harness& h) { h.window.texts[TextBox::txtKensakuMoji] = u"zzz"; }, true},
        CloseDownCase{"only_chart_sheets", [](Harness& h) { h.factory.files[u"/d/a.xls"].sheets.clear(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of hits is the find's: by columns, top to bottom, the range's top-left cell last.
struct OrderCase {
  const char* name;
  std::vector<const char16_t*> cells;
  const char16_t* first;
  const char16_t* last;
  Hits expected;
};

class FindOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FindOrder, HitsComeInTheFindsOrder) {
  Harness h;
  Sheet sheet{u"S"};
  for (const char16_t* ref : GetParam().cells) sheet.Put(ref, u"key");
  h.factory.files[u"b.xls"] = OneSheet(sheet);
  h.window.texts[TextBox::txtFstCol] = GetParam().first;
  h.window.texts[TextBox::txtEndCol] = GetParam().last;
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindOrder,
    ::testing::Values(OrderCase{"top_left_last", {u"A5", u"A1"}, u"A", u"A", {"S!$A$5 key", "S!$A$1 key"}},
                      OrderCase{"by_columns", {u"B2", u"A9"}, u"A", u"B", {"S!$A$9 key", "S!$B$2 key"}},
                      OrderCase{"single_cell_once", {u"C3"}, u"A", u"IV", {"S!$C$3 key"}},
                      OrderCase{"outside_the_columns", {u"A1", u"D4", u"C2"}, u"b", u"c", {"S!$C$2 key"}},
                      OrderCase{"lower_case_letters", {u"IV9", u"IU2"}, u"iu", u"iv", {"S!$IU$2 key", "S!$IV$9 key"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BookSearch, XlsGridSpansWholeColumnsOtherGridsStopAtTheLastRow) {
  struct Case {
    int32_t rows;
    const char* range;
  } cases[] = {{65536, "Range $A$1:$C$65536"}, {1048576, "Range $A$1:$C$40"}};
  for (const Case& c : cases) {
    Harness h;
    Sheet sheet{u"S", c.rows};
    sheet.Put(u"A12", u"x").Put(u"B40", u"x").Put(u"C7", u"key").Put(u"D90", u"x");
    h.factory.files[u"b.xls"] = OneSheet(sheet);
    h.window.texts[TextBox::txtFstCol] = u"A";
    h.window.texts[TextBox::txtEndCol] = u"C";
    h.Search(u"b.xls");
    EXPECT_EQ(h.factory.record.Count(c.range), 1) << c.rows;
    EXPECT_EQ(h.sink.hits, Hits{"S!$C$7 key"});
  }
}

TEST(BookSearch, EmptyColumnsOfAnotherGridGiveRowOne) {
  Harness h;
  h.factory.files[u"b.xlsx"] = OneSheet(Sheet{u"S", 1048576});
  h.Search(u"b.xlsx");
  EXPECT_EQ(h.factory.record.Count("Range $A$1:$IV$1"), 1);
}

// List3 picks the worksheets by exact name; with entries but no selection nothing is searched at all.
struct SheetCase {
  const char* name;
  std::vector<fake::Entry> list3;
  Hits expected;
  bool noSheetMessage;
};

class SheetChoice : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetChoice, List3DecidesWhichWorksheetsAreSearched) {
  Harness h;
  Book book;
  for (const char16_t* name : {u"Sheet1", u"Sheet2", u"sheet3"}) book.sheets.push_back(Sheet{name}.Put(u"B2", u"key"));
  h.factory.files[u"b.xls"] = book;
  h.window.sheets = GetParam().list3;
  if (GetParam().noSheetMessage) h.messages.ExpectError(kMsgNoSheet);
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, GetParam().expected);
  EXPECT_EQ(h.state.gAbort, GetParam().noSheetMessage ? 1 : 0);
  if (GetParam().noSheetMessage) {
    EXPECT_EQ(h.window.Status(), u"");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetChoice,
    ::testing::Values(
        SheetCase{"empty_list_searches_all", {}, {"Sheet1!$B$2 key", "Sheet2!$B$2 key", "sheet3!$B$2 key"}, false},
        SheetCase{"only_the_selected", {{u"Sheet1"}, {u"Sheet2", true}}, {"Sheet2!$B$2 key"}, false},
        SheetCase{"case_counts", {{u"Sheet3", true}, {u"SHEET1", true}}, {}, false},
        SheetCase{"none_of_the_names", {{u"Other", true}}, {}, false},
        SheetCase{"entries_without_selection", {{u"Sheet1"}, {u"Sheet2"}}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BookSearch, DeselectingAllSheetsMidwayKeepsEarlierHits) {
  Harness h;
  h.factory.files[u"b.xls"] = Book{{Sheet{u"A"}.Put(u"A2", u"key"), Sheet{u"B"}.Put(u"A2", u"key")}};
  h.window.sheets = {{u"A", true}, {u"B", true}};
  h.window.onDoEvents = [&h] {
    if (!h.sink.hits.empty()) h.window.sheets = {{u"A"}, {u"B"}};
  };
  h.messages.ExpectError(kMsgNoSheet);
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, Hits{"A!$A$2 key"});
  EXPECT_EQ(h.state.gAbort, 1);
}

TEST(BookSearch, SameAddressOnTheNextSheetDoesNotEndIt) {
  Harness h;
  h.factory.files[u"b.xls"] = Book{{Sheet{u"A"}.Put(u"B3", u"key").Put(u"C10", u"key"),
                                    Sheet{u"B"}.Put(u"C10", u"key").Put(u"D1", u"key").Put(u"E5", u"key")}};
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, (Hits{"A!$B$3 key", "A!$C$10 key", "B!$C$10 key", "B!$D$1 key", "B!$E$5 key"}));
}

TEST(BookSearch, FailedFindNextEndsOnlyThatSheet) {
  Harness h;
  h.factory.files[u"b.xls"] = Book{{Sheet{u"A"}.Put(u"A2", u"key").Put(u"A3", u"key"), Sheet{u"B"}.Put(u"A4", u"key")}};
  h.factory.findNextFailsAfter = 0;
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, (Hits{"A!$A$2 key", "B!$A$4 key"}));
}

TEST(BookSearch, FindNextGivingTheSameCellAgainEndsTheSheet) {
  Harness h;
  h.factory.files[u"b.xls"] =
      Book{{Sheet{u"A"}.Put(u"A2", u"key").Put(u"A3", u"key").Put(u"A4", u"key"), Sheet{u"B"}.Put(u"A5", u"key")}};
  h.factory.findNextSticksAfter = 1;  // A2, A3, then A3 again and again
  h.Search(u"b.xls");
  EXPECT_FALSE(h.factory.record.runaway);
  EXPECT_EQ(h.sink.hits, (Hits{"A!$A$2 key", "A!$A$3 key", "B!$A$5 key"}));
}

TEST(BookSearch, StopEndsAfterTheCurrentCellAndSkipsTheRest) {
  Harness h;
  Sheet many{u"A"};
  for (int r = 2; r <= 40; ++r) many.Put(u"A" + FromUtf8(std::to_string(r)), u"key");
  h.factory.files[u"b.xls"] = Book{{many, Sheet{u"B"}.Put(u"A2", u"key")}};
  h.window.onDoEvents = [&h] {
    if (h.sink.hits.size() == 3) Command1Click(h.state);
  };
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, (Hits{"A!$A$2 key", "A!$A$3 key", "A!$A$4 key"}));
  EXPECT_EQ(h.state.gAbort, 0);
  EXPECT_EQ(h.factory.record.Count("Find key"), 1);
}

// A stop lets go of the found cell and the range only; the worksheet goes with the close-down, after Quit.
TEST(BookSearch, StopKeepsTheWorksheetUntilTheCloseDown) {
  Harness h;
  h.factory.files[u"b.xls"] = OneSheet(Sheet{u"A"}.Put(u"A2", u"key").Put(u"A3", u"key"));
  int sheetsAtStop = -1, sheetsAtQuit = -1;
  h.window.onDoEvents = [&h, &sheetsAtStop] {
    if (h.sink.hits.size() == 1 && sheetsAtStop < 0) {
      sheetsAtStop = h.factory.record.liveSheets;
      Command1Click(h.state);
    }
  };
  h.factory.onCall = [&h, &sheetsAtQuit](const std::string& call) {
    if (call == "Quit") sheetsAtQuit = h.factory.record.liveSheets;
  };
  h.Search(u"b.xls");
  EXPECT_GT(sheetsAtStop, 0);
  EXPECT_EQ(sheetsAtQuit, sheetsAtStop);
  EXPECT_TRUE(h.factory.record.AllReleased());
}

TEST(BookSearch, MissingFileLeavesTheHitsAndSetsAbort) {
  Harness h;
  h.messages.ExpectError(kMsgNoFile);
  h.Search(u"/nowhere/x.xls");
  EXPECT_TRUE(h.sink.hits.empty());
  EXPECT_EQ(h.state.gAbort, 1);
  EXPECT_TRUE(h.window.label7.empty());  // the status is only set once a workbook is open
}

TEST(BookSearch, ShowsTheWorkingStatusAndRepaintsOnceOpen) {
  Harness h;
  h.factory.files[u"b.xls"] = OneSheet(Sheet{u"S"});
  h.Search(u"b.xls");
  ASSERT_EQ(h.window.label7.size(), 1u);
  EXPECT_EQ(h.window.label7[0], kStatusWorking);
  EXPECT_EQ(h.window.events, std::vector<std::string>{"Refresh"});
  EXPECT_EQ(h.factory.record.Count("Visible false"), 1);
}

// The check boxes become the find's settings per worksheet; trim applies to the main keyword.
TEST(BookSearch, OptionsBecomeTheFindSettings) {
  struct Case {
    std::set<Hantei> hantei;
    const char16_t* keyword;
    const char* what;
    int lookAt;
    bool matchCase, matchByte;
  } cases[] = {
      {{Hantei::Exact}, u"key", "key", xl::xlWhole, true, true},
      {{Hantei::Case}, u"key", "key", xl::xlPart, true, false},
      {{Hantei::Width}, u"key", "key", xl::xlPart, false, true},
      {{Hantei::Trim}, u"  key ", "key", xl::xlPart, false, false},
      {{}, u"  key ", "  key ", xl::xlPart, false, false},
  };
  for (const Case& c : cases) {
    Harness h;
    h.factory.files[u"b.xls"] = OneSheet(Sheet{u"S"});
    h.window.hantei = c.hantei;
    h.window.texts[TextBox::txtKensakuMoji] = c.keyword;
    h.Search(u"b.xls");
    ASSERT_EQ(h.factory.record.finds.size(), 1u);
    const xl::FindArgs& f = h.factory.record.finds[0];
    EXPECT_EQ(fake::Narrow(f.what), c.what);
    EXPECT_EQ(f.lookAt, c.lookAt) << c.what;
    EXPECT_EQ(f.matchCase, c.matchCase) << c.what;
    EXPECT_EQ(f.matchByte, c.matchByte) << c.what;
    EXPECT_EQ(f.lookIn, xl::xlValues);
    EXPECT_EQ(f.searchOrder, xl::xlByColumns);
    EXPECT_EQ(f.searchDirection, xl::xlNext);
  }
}

// Sub keywords are read for every found cell, so a change while events run applies from the next cell on.
TEST(BookSearch, SubKeywordsAreReadAtEveryFoundCell) {
  Harness h;
  h.factory.files[u"b.xls"] =
      OneSheet(Sheet{u"S"}.Put(u"A2", u"key 東京").Put(u"A3", u"key 大阪").Put(u"A4", u"key 東京"));
  h.window.texts[TextBox::txtKensakuSub] = u"東京";
  h.window.onDoEvents = [&h] {
    if (h.window.doEvents == 2) h.window.texts[TextBox::txtKensakuSub] = u"大阪";  // after the first found cell
  };
  h.Search(u"b.xls");
  EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key 東京", "S!$A$3 key 大阪"}));
}

TEST(BookSearch, HitsCarryTheCallersTarget) {
  Harness h;
  h.factory.files[u"/d/b.xls"] = OneSheet(Sheet{u"S"}.Put(u"A2", Variant::Num(1234.5)));
  h.window.texts[TextBox::txtKensakuMoji] = u"234";
  h.state.gTarget = u"/d/b.xls";
  h.Search(u"/d/b.xls");
  EXPECT_EQ(h.sink.hits, Hits{"S!$A$2 1234.5"});
  EXPECT_EQ(h.sink.targets, std::vector<std::string>{"/d/b.xls"});
}

// A read-ahead that knows some targets to hold no hit, as the index does.
class KnowingReadAhead final : public TargetReadAhead {
 public:
  std::map<Text, std::vector<Text>> noHit;  // path -> its worksheets' names
  void Queue(const std::vector<Text>&, const xl::FindArgs&) override {}
  void Forget() override {}
  std::optional<std::vector<Text>> PassedOver(const Text& path) override {
    const auto it = noHit.find(path);
    if (it == noHit.end()) return std::nullopt;
    return it->second;
  }
};

// A workbook passed over is never opened, yet the window sees what the search of it would have shown had it been
// opened and found nothing: the same end, the same status, the sheet list's refusal at its first worksheet.
struct PassOverCase {
  const char* name;
  std::vector<const char16_t*> sheets;
  std::vector<fake::Entry> list3;
};

class PassOver : public ::testing::TestWithParam<PassOverCase> {};

TEST_P(PassOver, IsNotOpenedAndEndsAsASearchWithoutHits) {
  struct Outcome {
    BookEnd end;
    int gAbort;
    Text status;
    std::vector<Text> messages;
  };
  auto search = [&](bool passed) {
    Harness h;
    Book book;
    // Opened, the workbook holds no hit; passed over, its file would give hits, were it read.
    for (const char16_t* name : GetParam().sheets)
      book.sheets.push_back(Sheet{name}.Put(u"A2", passed ? u"key" : u"x"));
    h.factory.files[u"/d/b.xlsx"] = book;
    h.window.sheets = GetParam().list3;
    KnowingReadAhead ahead;
    if (passed) {
      ahead.noHit[u"/d/b.xlsx"] = std::vector<Text>(GetParam().sheets.begin(), GetParam().sheets.end());
      h.ctx.readAhead = &ahead;
    }
    const bool refused =
        !GetParam().list3.empty() && !GetParam().sheets.empty() &&
        std::none_of(GetParam().list3.begin(), GetParam().list3.end(), [](const fake::Entry& e) { return e.selected; });
    if (refused) h.messages.ExpectError(kMsgNoSheet);
    Outcome out{BookSearch(u"/d/b.xlsx", h.ctx), h.state.gAbort, h.window.Status(), {}};
    for (const auto& shown : h.messages.shown) out.messages.push_back(shown.text);
    EXPECT_TRUE(h.sink.hits.empty());
    if (passed) {
      EXPECT_EQ(h.factory.record.Count("Create"), 0);
      EXPECT_TRUE(h.factory.record.calls.empty()) << h.factory.record.calls.front();
    }
    return out;
  };
  const Outcome opened = search(false), passed = search(true);
  EXPECT_EQ(passed.end, opened.end);
  EXPECT_EQ(passed.gAbort, opened.gAbort);
  EXPECT_EQ(ToUtf8(passed.status), ToUtf8(opened.status));
  EXPECT_EQ(passed.messages, opened.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassOver,
                         ::testing::Values(PassOverCase{"every_sheet", {u"S1", u"S2"}, {}},
                                           PassOverCase{"a_chosen_sheet", {u"S1", u"S2"}, {{u"S1"}, {u"S2", true}}},
                                           PassOverCase{
                                               "sheets_listed_none_chosen", {u"S1", u"S2"}, {{u"S1"}, {u"S2"}}},
                                           PassOverCase{"no_worksheet_none_chosen", {}, {{u"S1"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The read-ahead's knowledge is per path: another workbook of the same run is opened and searched.
TEST(BookSearch, OnlyTheWorkbooksKnownWithoutHitsArePassedOver) {
  Harness h;
  h.factory.files[u"/d/a.xlsx"] = OneSheet(Sheet{u"S"}.Put(u"A2", u"key"));
  h.factory.files[u"/d/b.xlsx"] = OneSheet(Sheet{u"S"}.Put(u"A3", u"key"));
  KnowingReadAhead ahead;
  ahead.noHit[u"/d/b.xlsx"] = {u"S"};
  h.ctx.readAhead = &ahead;
  EXPECT_EQ(BookSearch(u"/d/a.xlsx", h.ctx), BookEnd::Searched);
  EXPECT_EQ(BookSearch(u"/d/b.xlsx", h.ctx), BookEnd::Searched);
  EXPECT_EQ(h.sink.hits, Hits{"S!$A$2 key"});
  EXPECT_EQ(h.factory.record.Count("Create"), 1);
}

}  // namespace
}  // namespace tavrin
