// The run against workbooks that hurt it: a search that throws in one workbook (memory running short, a thread that
// cannot be had, any other failure of the application), a run that cannot go on, and a workbook read past its
// damage. Never an abort: the workbook is told among the run's failures, the hits found stay, the run goes on.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "harness.h"

namespace tavrin {
namespace {

using fake::Book;
using fake::Harness;
using fake::Sheet;
using Hits = std::vector<std::string>;

Text InData(const Text& name) { return Text(u"/data") + kPathSep + name; }

Book KeyAt(const char16_t* ref) { return Book{{Sheet{u"S"}.Put(ref, u"key")}}; }

// A hit on its first sheet, then a second sheet whose find throws what the case throws.
Book ThrowsOnItsSecondSheet(const std::function<void()>& thrower) {
  Sheet second{u"T"};
  second.Put(u"A5", u"key");
  second.onFind = thrower;
  return Book{{Sheet{u"S"}.Put(u"B2", u"key"), second}};
}

struct ThrownCase {
  const char* name;
  std::function<void()> thrower;
  Text reason;
};

const ThrownCase kThrown[] = {
    {"bad_alloc", [] { throw std::bad_alloc(); }, kReasonOutOfMemory},
    {"length_error", [] { throw std::length_error("vector::reserve"); }, kReasonOutOfMemory},
    {"no_thread", [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
     kReasonOutOfMemory},
    {"other", [] { throw std::runtime_error("broken"); }, Text(kReasonSearchFailed) + u"（broken）"},
};

void PrintTo(const ThrownCase& c, std::ostream* os) { *os << c.name; }

class Thrown : public ::testing::TestWithParam<ThrownCase> {};

// Among the files of a folder: the workbook's box names it and why, the hit of its first sheet and the other
// workbooks' hits are listed and counted, and its instance was closed down like every other.
TEST_P(Thrown, InOneWorkbookOfAFolderEndsThatWorkbookOnly) {
  const ThrownCase& c = GetParam();
  Harness h;
  h.window.selFdr = true;
  h.window.files = {{u"a.xls"}, {u"b.xls"}, {u"c.xls"}};
  h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
  h.factory.files[InData(u"b.xls")] = ThrowsOnItsSecondSheet(c.thrower);
  h.factory.files[InData(u"c.xls")] = KeyAt(u"A3");
  h.messages.ExpectFileError(InData(u"b.xls") + u"\r\n" + c.reason, false);
  h.Run();
  EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key", "S!$B$2 key", "S!$A$3 key"}));
  EXPECT_EQ(h.window.Status(), u"3件 HITしました");
  EXPECT_EQ(h.factory.record.Count("Quit"), 3);
  EXPECT_EQ(h.factory.record.Count("Close"), 3);
  EXPECT_TRUE(h.factory.record.AllReleased());
  EXPECT_TRUE(h.window.command2);
}

// The one file of the path box: its plain box, and the hits it gave before stand with their count.
TEST_P(Thrown, InTheOneWorkbookKeepsItsHits) {
  const ThrownCase& c = GetParam();
  Harness h;
  h.factory.files[InData(u"b.xls")] = ThrowsOnItsSecondSheet(c.thrower);
  h.window.texts[TextBox::txtTfile] = InData(u"b.xls");
  h.messages.ExpectError(InData(u"b.xls") + u"\r\n" + c.reason);
  h.Run();
  EXPECT_EQ(h.sink.hits, (Hits{"S!$B$2 key"}));
  EXPECT_EQ(h.window.Status(), u"1件 HITしました");
  EXPECT_TRUE(h.factory.record.AllReleased());
}

INSTANTIATE_TEST_SUITE_P(Cases, Thrown, ::testing::ValuesIn(kThrown),
                         [](const auto& info) { return std::string(info.param.name); });

// Memory short outside any one workbook's search (here in the wait before the count): the run ends with one
// message, the start button back and the hits listed; the failures the user asked to see together are still shown.
TEST(SearchRun, ARunThatCannotGoOnSaysSoOnce) {
  struct Case {
    std::function<void()> thrower;
    Text message;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, kMsgRunOutOfMemory},
      {[] { throw std::runtime_error("broken"); }, Text(kMsgRunFailed) + u"（broken）"},
  };
  for (const Case& c : cases) {
    Harness h;
    h.window.selFdr = true;
    h.window.files = {{u"a.xls"}, {u"gone.xls"}, {u"lost.xls"}};
    h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
    h.window.onWaitEvents = [&c](int) { c.thrower(); };
    h.messages.ExpectFileError(InData(u"gone.xls") + u"\r\n" + kMsgNoFile, true).ExpectError(c.message);
    h.Run();
    EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key"}));
    EXPECT_EQ(h.window.Status(), u"");
    EXPECT_TRUE(h.window.command2);
    ASSERT_EQ(h.messages.lists.size(), 1u);
    EXPECT_EQ(h.messages.lists[0].failures.size(), 2u);
    EXPECT_TRUE(h.factory.record.AllReleased());
  }
}

// A workbook read past its damage: searched as it is, its hits listed and counted, and the user told once that
// only the cells that could be read were searched; in a folder or alone.
TEST(SearchRun, ADamagedWorkbookIsSearchedAndToldOnce) {
  const Text box = InData(u"a.xls") + u"\r\n" + kReasonDamagedPartly;
  {
    Harness h;
    h.window.selFdr = true;
    h.window.files = {{u"a.xls"}, {u"c.xls"}};
    h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
    h.factory.files[InData(u"c.xls")] = KeyAt(u"A3");
    h.factory.damage[InData(u"a.xls")] = "the sheet Sheet2 is not where the workbook says";
    h.messages.ExpectFileError(box, false);
    h.Run();
    EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key", "S!$A$3 key"}));
    EXPECT_EQ(h.window.Status(), u"2件 HITしました");
  }
  {
    Harness h;
    h.factory.files[InData(u"a.xls")] = KeyAt(u"A2");
    h.factory.damage[InData(u"a.xls")] = "damaged";
    h.window.texts[TextBox::txtTfile] = InData(u"a.xls");
    h.messages.ExpectError(box);
    h.Run();
    EXPECT_EQ(h.sink.hits, (Hits{"S!$A$2 key"}));
    EXPECT_EQ(h.window.Status(), u"1件 HITしました");
  }
}

}  // namespace
}  // namespace tavrin
