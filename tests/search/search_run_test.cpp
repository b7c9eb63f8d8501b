// The start button's run against the double: validation and its messages, the three target modes, the confirm
// question, completion and its status texts, the stop, and the one-second wait.
#include <gtest/gtest.h>

#include "harness.h"
#include "search/columns.h"

namespace tavrin {
namespace {

using fake::Book;
using fake::Entry;
using fake::Harness;
using fake::Sheet;
using Hits = std::vector<std::string>;

Book KeyAt(const char16_t* ref) { return Book{{Sheet{u"S"}.Put(ref, u"key")}}; }

const Text kSkipB = Text(u"b.txt") + kMsgNotWorkbook + u"\r\n" + kMsgNotProcessed;

// Paths as the window builds them from its file list's folder.
Text InData(const Text& name) { return Text(u"/data") + kPathSep + name; }

// Every refusal: message shown, status emptied, start button back, nothing searched, lists and detail emptied.
void ExpectRefused(const Harness& h) {
  EXPECT_EQ(h.window.Status(), u"");
  EXPECT_TRUE(h.window.command2);
  EXPECT_EQ(h.factory.record.Count("Create"), 0);
  EXPECT_TRUE(h.sink.hits.empty());
  EXPECT_EQ(h.sink.clears, 1);
  EXPECT_EQ(h.window.events.front(), "Command2 off");
  EXPECT_EQ(h.window.events[1], "ClearDetail");
}

struct RangeCase {
  const char16_t* first;
  const char16_t* last;
  const char16_t* message;  // nullptr: the run goes on
};

class ColumnRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ColumnRange, OrderAndLettersAreChecked) {
  Harness h;
  h.factory.files[u"/data/a.xls"] = KeyAt(u"B2");
  h.window.texts[TextBox::txtTfile] = u"/data/a.xls";
  h.window.texts[TextBox::txtFstCol] = GetParam().first;
  h.window.texts[TextBox::txtEndCol] = GetParam().last;
  if (GetParam().message) h.messages.ExpectError(GetParam().message);
  h.Run();
  if (GetParam().message) {
    ExpectRefused(h);
    ASSERT_EQ(h.window.label7.size(), 2u);  // still "checking" while the message was open
    EXPECT_EQ(h.window.label7[0], kStatusChecking);
  } else {
    EXPECT_EQ(h.factory.record.Count("Create"), 1);
    EXPECT_EQ(h.window.Status().substr(1), kStatusHitsSuffix);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnRange,
                         ::testing::Values(RangeCase{u"A", u"A", nullptr}, RangeCase{u"B", u"A", kMsgRangeOrder},
                                           RangeCase{u"AA", u"Z", kMsgRangeOrder}, RangeCase{u"Z", u"AA", nullptr},
                                           RangeCase{u"AZ", u"BA", nullptr}, RangeCase{u"BA", u"AZ", kMsgRangeOrder},
                                           RangeCase{u"IA", u"IV", nullptr}, RangeCase{u"a", u"B", kMsgRangeOrder},
                                           RangeCase{u"A", u"b", nullptr}, RangeCase{u"", u"B", kMsgNoRange},
                                           RangeCase{u"A", u"IW", kMsgRangeLimits},
                                           RangeCase{u"1", u"B", kMsgHalfWidthLetters}));

TEST(SearchRun, KeywordOfBlanksPassesEmptyOneIsRefused) {
  {
    Harness h;
    h.window.texts[TextBox::txtKensakuMoji] = u"";
    h.messages.ExpectError(kMsgNoKeyword);
    h.Run();
    ExpectRefused(h);
  }
  {
    Harness h;
    h.factory.files[u"/data/a.xls"] = Book{{Sheet{u"S"}.Put(u"C3", u"a b")}};
    h.window.texts[TextBox::txtTfile] = u"/data/a.xls";
    h.window.texts[TextBox::txtKensakuMoji] = u" ";
    h.Run();
    EXPECT_EQ(h.sink.hits, Hits{"S!$C$3 a b"});
    EXPECT_EQ(h.window.Status(), Text(u"1") + kStatusHitsSuffix);
  }
}

// Which files a run over the file list opens, and which messages it shows on the way.
struct ModeCase {
  const char* name;
  bool selFdr, houkoku;
  std::vector<Entry> files;
  std::vector<Text> opened;
  std::vector<Text> messages;
  Text status;
};

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, TargetsAndMessages) {
  const ModeCase& c = GetParam();
  Harness h;
  for (const Entry& e : c.files) h.factory.files[InData(e.name)] = KeyAt(u"A2");
  h.window.selFdr = c.selFdr;
  h.window.houkoku = c.houkoku;
  h.window.files = c.files;
  h.window.texts[TextBox::txtTfile] = u"ignored.xls";
  // The report of a file that is no workbook is a file's box, with "show no more"; the run's own checks are not.
  for (const Text& m : c.messages)
    m == kSkipB ? void(h.messages.ExpectFileError(m, false)) : void(h.messages.ExpectError(m));
  h.Run();
  std::vector<std::string> opened, expected;
  for (const std::string& call : h.factory.record.calls) {
    if (call.rfind("Open ", 0) == 0) opened.push_back(call.substr(5));
  }
  for (const Text& name : c.opened) expected.push_back(fake::Narrow(InData(name)));
  EXPECT_EQ(opened, expected);
  EXPECT_EQ(h.sink.targets, expected);
  EXPECT_EQ(fake::Narrow(h.window.Status()), fake::Narrow(c.status));
  EXPECT_TRUE(h.window.command2);
}

const Text kHits0 = Text(u"0") + kStatusHitsSuffix;
const Text kHits1 = Text(u"1") + kStatusHitsSuffix;
const Text kHits3 = Text(u"3") + kStatusHitsSuffix;

INSTANTIATE_TEST_SUITE_P(
    Cases, Modes,
    ::testing::Values(
        ModeCase{"selected_skip_silently", false, false, {{u"a.xls", true}, {u"b.txt", true}}, {u"a.xls"}, {}, kHits1},
        ModeCase{
            "selected_skip_reported", false, true, {{u"a.xls", true}, {u"b.txt", true}}, {u"a.xls"}, {kSkipB}, kHits1},
        ModeCase{"names_that_count",
                 false,
                 false,
                 {{u"Book.XLS", true}, {u"c.csv", false}, {u"old.xls.bak", true}, {u"new.xlsx", true}},
                 {u"Book.XLS", u"old.xls.bak", u"new.xlsx"},
                 {},
                 kHits3},
        ModeCase{"selected_none_are_workbooks", false, false, {{u"b.txt", true}, {u"c.doc", true}}, {}, {}, kHits0},
        ModeCase{"folder_takes_every_entry",
                 true,
                 false,
                 {{u"a.xls", false}, {u"b.txt", true}, {u"c.xls", false}},
                 {u"a.xls", u"c.xls"},
                 {},
                 Text(u"2") + kStatusHitsSuffix},
        ModeCase{
            "folder_without_workbooks", true, true, {{u"b.txt", false}}, {}, {kSkipB, kMsgNoWorkbookInFolder}, u""},
        ModeCase{"folder_empty", true, false, {}, {}, {kMsgNoWorkbookInFolder}, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchRun, FolderPathEndingInTheSeparatorGetsNoSecondOne) {
  Harness h;
  h.window.folder = Text(u"/data") + kPathSep;
  h.window.selFdr = true;
  h.window.files = {{u"a.xls"}};
  h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
  h.Run();
  EXPECT_EQ(h.sink.targets, std::vector<std::string>{fake::Narrow(InData(u"a.xls"))});
  EXPECT_EQ(h.state.gFolder, Text(u"/data") + kPathSep);
}

// A workbook is a name holding ".xls" in any case, anywhere (.xlsx, .xlsm, .xlsb too); an ASCII name is looked
// through on its own path, every other lowered in full.
TEST(IsWorkbookName, TakesXlsInAnyCaseAnywhere) {
  const struct {
    const char16_t* name;
    bool workbook;
  } cases[] = {
      {u"a.xls", true},   {u"A.XLSX", true},       {u"b.XlsM", true},      {u"book.xls.bak", true}, {u".xls", true},
      {u"c.txt", false},  {u"x.xl", false},        {u"xls", false},        {u"a.xl", false},        {u".xl", false},
      {u"", false},       {u"a.x ls", false},      {u"名簿.XLS", true},    {u"名簿.ｘｌｓ", false}, {u"ÄÖ.XlSx", true},
      {u"表.csv", false}, {u"a.\u0130xls", false}, {u"z.\u00ccLS", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWorkbookName(c.name), c.workbook) << fake::Narrow(c.name);
}

// One separator at a folder's end, never a second; the empty folder that a path split at its leading separator
// leaves is the root, so that a workbook at the root keeps its separator.
TEST(WithSeparator, EndsAFolderWithOneSeparator) {
  const Text sep(1, kPathSep);
  const struct {
    Text folder, expected;
  } cases[] = {
      {u"", sep},
      {sep, sep},
      {u"data", u"data" + sep},
      {u"data" + sep, u"data" + sep},
      {u"a" + sep + u"b", u"a" + sep + u"b" + sep},
      {sep + sep, sep + sep},
      {u"フォルダ", u"フォルダ" + sep},
  };
  for (const auto& c : cases) EXPECT_EQ(fake::Narrow(WithSeparator(c.folder)), fake::Narrow(c.expected));
  ModuleState state;
  SplitFolderAndName(sep + u"a.xls", state);
  EXPECT_EQ(state.gFolder, sep);
  EXPECT_EQ(state.gFileName, u"a.xls");
  EXPECT_EQ(state.gTarget, sep + u"a.xls");
}

// Single-file mode: the path box, the confirm question and how the box's text is split.
struct SingleCase {
  const char* name;
  std::vector<Entry> files;
  Text gTargetBefore;
  Text box;
  int question;  // -1 none, 0 answered Cancel, 1 answered OK
  Text opened;   // "" when nothing is searched
  Text boxAfter;
};

class SingleFile : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleFile, PathBoxAndConfirmQuestion) {
  const SingleCase& c = GetParam();
  Harness h;
  h.factory.files[InData(u"book.xls")] = KeyAt(u"A2");
  h.factory.files[InData(u"other.xls")] = KeyAt(u"A2");
  h.window.files = c.files;
  h.state.gTarget = c.gTargetBefore;
  h.window.texts[TextBox::txtTfile] = c.box;
  if (c.question >= 0) h.messages.ExpectQuestion(kMsgConfirmPath, c.question == 1);
  h.Run();
  if (c.opened.empty()) {
    ExpectRefused(h);
  } else {
    EXPECT_EQ(h.factory.record.calls.at(1), "Open " + fake::Narrow(c.opened));
    EXPECT_EQ(h.window.Status(), kHits1);
    EXPECT_EQ(h.state.gFileName, c.opened.substr(c.opened.rfind(kPathSep) + 1));
    EXPECT_EQ(h.state.gFolder, Text(u"/data") + kPathSep);
    EXPECT_EQ(h.state.gTarget, c.opened);
  }
  EXPECT_EQ(h.window.texts[TextBox::txtTfile], c.boxAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SingleFile,
    ::testing::Values(
        SingleCase{
            "blanks_trimmed", {}, u"", u" " + InData(u"book.xls") + u" ", -1, InData(u"book.xls"), InData(u"book.xls")},
        SingleCase{"same_as_selected",
                   {{u"a.txt"}, {u"book.xls", true}},
                   u"",
                   InData(u"book.xls"),
                   -1,
                   InData(u"book.xls"),
                   InData(u"book.xls")},
        SingleCase{"differs_cancel", {{u"book.xls", true}}, u"", InData(u"other.xls"), 0, u"", InData(u"other.xls")},
        SingleCase{"differs_ok",
                   {{u"book.xls", true}},
                   u"",
                   InData(u"other.xls"),
                   1,
                   InData(u"other.xls"),
                   InData(u"other.xls")},
        SingleCase{"differs_by_case", {{u"book.xls", true}}, u"", InData(u"BOOK.xls"), 0, u"", InData(u"BOOK.xls")},
        SingleCase{"differs_by_a_blank",
                   {{u"book.xls", true}},
                   u"",
                   InData(u"book.xls") + u" ",
                   1,
                   InData(u"book.xls"),
                   InData(u"book.xls")},
        SingleCase{"nothing_selected_earlier_target",
                   {},
                   InData(u"other.xls"),
                   InData(u"book.xls"),
                   1,
                   InData(u"book.xls"),
                   InData(u"book.xls")},
        SingleCase{"nothing_selected_same_target",
                   {},
                   InData(u"book.xls"),
                   InData(u"book.xls"),
                   -1,
                   InData(u"book.xls"),
                   InData(u"book.xls")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchRun, SingleFileRefusals) {
  struct Case {
    Text box;
    Text message;
  } cases[] = {
      {u"", kMsgNoPath},
      {u"   ", kMsgNoPath},
      {u" /data/notes.txt ", Text(u"/data/notes.txt") + kMsgNotWorkbook},  // shown whatever chkhoukoku says
  };
  for (const Case& c : cases) {
    Harness h;
    h.window.texts[TextBox::txtTfile] = c.box;
    h.messages.ExpectError(c.message);
    h.Run();
    ExpectRefused(h);
  }
}

TEST(SearchRun, PathWithoutSeparatorKeepsTheNames) {
  Harness h;
  h.factory.files[u"book.xls"] = KeyAt(u"A2");
  h.window.texts[TextBox::txtTfile] = u"book.xls";
  h.window.state = nullptr;  // a window whose box does not feed gTarget: the run itself must leave it alone
  h.Run();
  EXPECT_EQ(h.factory.record.calls.at(1), "Open book.xls");
  EXPECT_EQ(h.state.gFileName, u"");
  EXPECT_EQ(h.state.gFolder, u"");
  EXPECT_EQ(h.state.gTarget, u"");
}

TEST(SearchRun, StopDuringTheSearchOrTheWait) {
  for (const bool duringWait : {false, true}) {
    Harness h;
    h.factory.files[u"/data/a.xls"] = KeyAt(u"A2");
    h.window.texts[TextBox::txtTfile] = u"/data/a.xls";
    if (duringWait) {
      h.window.onWaitEvents = [&h](int) { Command1Click(h.state); };
    } else {
      h.window.onDoEvents = [&h] {
        if (!h.sink.hits.empty()) Command1Click(h.state);
      };
    }
    h.Run();
    EXPECT_EQ(h.window.Status(), kStatusStopped) << duringWait;
    EXPECT_EQ(h.window.focus, "txtKensakuMoji");
    EXPECT_EQ(h.sink.hits.size(), 1u);
    EXPECT_TRUE(h.window.command2);
  }
}

TEST(SearchRun, StopBeforeTheRunIsReset) {
  Harness h;
  h.factory.files[u"/data/a.xls"] = KeyAt(u"A2");
  h.window.texts[TextBox::txtTfile] = u"/data/a.xls";
  Command1Click(h.state);
  h.state.gAbort = 1;
  h.state.gHit = 9;
  h.Run();
  EXPECT_EQ(h.window.Status(), kHits1);
  EXPECT_EQ(h.window.focus, "List1");
}

// A workbook that cannot be opened among several: its box names it and the reason, and the status still tells the
// hits of the others.
TEST(SearchRun, FailedWorkbookAmongSeveralKeepsTheHitCount) {
  Harness h;
  h.window.files = {{u"a.xls", true}, {u"broken.xls", true}, {u"c.xls", true}};
  h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
  h.factory.files[InData(u"c.xls")] = KeyAt(u"A3");
  h.messages.ExpectFileError(InData(u"broken.xls") + u"\r\n" + kMsgNoFile, false);
  h.Run();
  EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key", "S!$A$3 key"}));
  EXPECT_EQ(h.factory.record.Count("Create"), 3);
  EXPECT_EQ(h.window.Status(), u"2件 HITしました");
  EXPECT_TRUE(h.messages.lists.empty());  // every failure had its box
  EXPECT_TRUE(h.window.command2);
}

// A single workbook that cannot be opened: a plain box (there is no later file to hide), naming it, and no count.
TEST(SearchRun, FailedSingleWorkbookLeavesTheStatusEmpty) {
  Harness h;
  h.window.texts[TextBox::txtTfile] = u"/data/gone.xls";
  h.messages.ExpectError(Text(u"/data/gone.xls\r\n") + kMsgNoFile);
  h.Run();
  EXPECT_EQ(h.window.Status(), u"");
  EXPECT_EQ(h.clock.now, 0u);  // no wait before an empty status
}

// Each box names the file and the reason the application gave for it.
TEST(SearchRun, EachFailureBoxTellsItsReason) {
  using xl::OpenFailure;
  const std::pair<OpenFailure, Text> kinds[] = {
      {OpenFailure::Encrypted, u"パスワードで保護されているため開けません。"},
      {OpenFailure::Empty, u"ファイルが空です（0バイト）。"},
      {OpenFailure::NotWorkbook, u"Excelのブックではありません。"},
      {OpenFailure::Damaged, u"ファイルが壊れています。"},
      {OpenFailure::TooLarge, u"ブックが大きすぎるため読み込めません。"},
      {OpenFailure::NotFound, kMsgNoFile},
      {OpenFailure::Unknown, kMsgNoFile},
  };
  Harness h;
  h.window.selFdr = true;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    const Text name = FromUtf8(std::to_string(i) + ".xls");
    h.window.files.push_back({name});
    h.factory.failures[InData(name)] = kinds[i].first;
    h.messages.ExpectFileError(InData(name) + u"\r\n" + kinds[i].second, false);
  }
  h.Run();
  EXPECT_EQ(h.window.Status(), u"0件 HITしました");
}

// "Show no more" on the second box: the later failures make no box, and at the end one list holds every failure of
// the run, the shown ones too, in the run's order, files that are no workbook (the report option) among them.
TEST(SearchRun, ShowNoMoreGathersTheRestIntoOneList) {
  Harness h;
  h.window.selFdr = true;
  h.window.houkoku = true;
  h.window.files = {{u"a.xls"}, {u"b.txt"}, {u"c.xls"}, {u"d.xls"}, {u"e.xls"}, {u"f.csv"}};
  h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
  h.factory.files[InData(u"e.xls")] = KeyAt(u"A3");
  h.messages.ExpectFileError(kSkipB, false).ExpectFileError(InData(u"c.xls") + u"\r\n" + kMsgNoFile, true);
  h.Run();
  EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key", "S!$A$3 key"}));
  EXPECT_EQ(h.window.Status(), u"2件 HITしました");
  ASSERT_EQ(h.messages.lists.size(), 1u);
  EXPECT_EQ(h.messages.lists[0].heading, u"次のファイルは検索できませんでした。（4件）");
  std::vector<Text> listed;
  for (const FileFailure& f : h.messages.lists[0].failures) listed.push_back(f.path + u" " + f.reason);
  const Text gone = Text(u" ") + kMsgNoFile;
  const Text skipped = Text(u" ") + kReasonNotWorkbookName;
  EXPECT_EQ(listed, (std::vector<Text>{InData(u"b.txt") + skipped, InData(u"c.xls") + gone, InData(u"d.xls") + gone,
                                       InData(u"f.csv") + skipped}));
}

// More hits than a 16-bit counter holds: the status tells the true count.
TEST(SearchRun, TheStatusCountsEveryHit) {
  Harness h;
  Book book;
  for (int s = 0; s < 8; ++s) {
    Sheet sheet(u"S" + Text(1, static_cast<char16_t>(u'1' + s)));
    for (int row = 1; row <= 5000; ++row) sheet.Put(u"B" + FromUtf8(std::to_string(row)), u"key");
    book.sheets.push_back(std::move(sheet));
  }
  h.factory.files[u"/data/many.xls"] = std::move(book);
  h.window.texts[TextBox::txtTfile] = u"/data/many.xls";
  h.Run();
  EXPECT_EQ(h.sink.hits.size(), 40000u);
  EXPECT_EQ(h.window.Status(), u"40000件 HITしました");
}

TEST(SearchRun, StartButtonIsOffWhileTheSearchRuns) {
  Harness h;
  h.factory.files[u"/data/a.xls"] = KeyAt(u"A2");
  h.window.texts[TextBox::txtTfile] = u"/data/a.xls";
  bool offInside = false;
  h.window.onDoEvents = [&] { offInside = !h.window.command2; };
  h.Run();
  EXPECT_TRUE(offInside);
  EXPECT_TRUE(h.window.command2);
  EXPECT_EQ(h.window.focus, "List1");
  EXPECT_GE(h.clock.now, 1000u);  // the completion waited its second
  const std::vector<Text> statuses{kStatusChecking, kStatusWorking, kHits1};
  EXPECT_EQ(h.window.label7, statuses);
}

TEST(SearchRun, RefusalAfterEarlierResultsLeavesThemEmpty) {
  Harness h;
  h.sink.hits = {"old"};
  h.window.texts[TextBox::txtKensakuMoji] = u"";
  h.messages.ExpectError(kMsgNoKeyword);
  h.Run();
  ExpectRefused(h);
}

TEST(WaitTime, SpansReadAsTimesOfDay) {
  const std::pair<const char16_t*, int64_t> cases[] = {{u"00:00:01", 1000},
                                                       {u"00:01:00", 60000},
                                                       {u"01:00:00", 3600000},
                                                       {u"00:00:00", 0},
                                                       {u"0:0:2", 2000},
                                                       {u"00:05", 300000},
                                                       {u"", 0},
                                                       {u"1", 0},
                                                       {u"25:00:00", 0},
                                                       {u"00:60:00", 0},
                                                       {u"a:b:c", 0},
                                                       {u"00:00:01:00", 0}};
  for (const auto& [span, ms] : cases) EXPECT_EQ(SpanMilliseconds(span), ms) << ToUtf8(span);
}

TEST(WaitTime, KeepsEventsRunningForTheWholeSpanAcrossAWrap) {
  for (const uint32_t start : {0u, 0xFFFFFF00u}) {
    fake::Window w;
    fake::Clock clock;
    clock.now = start;
    w.clock = &clock;
    int waits = 0;
    w.onWaitEvents = [&](int ms) {
      ++waits;
      EXPECT_GT(ms, 0);
      EXPECT_LE(ms, 1000);
      clock.now -= static_cast<uint32_t>(ms) - 100;  // events come in sooner than the asked span
    };
    WaitTime(kWaitSpan, w, clock);
    EXPECT_GE(clock.now - start, 1000u) << start;
    EXPECT_LT(clock.now - start, 1100u) << start;
    EXPECT_EQ(waits, 10);
    EXPECT_GE(w.doEvents, 2 * waits);
  }
}

TEST(WaitTime, ZeroSpanReturnsAtOnce) {
  fake::Window w;
  fake::Clock clock;
  WaitTime(u"00:00:00", w, clock);
  EXPECT_EQ(w.doEvents, 0);
}

}  // namespace
}  // namespace tavrin
