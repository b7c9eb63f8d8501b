// Packages crafted to cost far more than their size, written by make_package_bombs.py at test time: each gives its
// answer at once, and the books read ahead of a search keep to their budget whatever the packages state.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/value_text.h"
#include "engine/object_model/engine_application.h"
#include "engine/open/open_book.h"
#include "engine/open/read_ahead.h"

namespace tavrin::engine {
namespace {

std::string Bomb(const char* name) { return std::string(TAVRIN_BOMBS_DIR) + "/" + name; }

Text CellText(const Book& book, int32_t row, int32_t column) {
  const Cell* cell = book.Find(0, row, column);
  return cell ? book.TextOf(*cell) : Text(u"(empty)");
}

TEST(PackageBombs, ALongStretchWithoutARowIsCutInLinearTime) {
  // 48 MiB of white space between two rows, split in pieces: looked at once, not again with every chunk.
  const OpenResult opened = OpenBook(Bomb("long_stretch.xlsx"));
  ASSERT_TRUE(opened.book) << opened.error;
  EXPECT_EQ(CellText(*opened.book, 1, 1), u"first");
  EXPECT_EQ(CellText(*opened.book, 2, 1), u"last");
}

struct Refusal {
  const char* file;
  uint64_t maxMember;  // 0: the default
  const char* reason;
};

class PackageRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PackageRefusals, AreToldAsTooLarge) {
  Limits limits;
  if (GetParam().maxMember != 0) limits.maxInflatedMember = GetParam().maxMember;
  const OpenResult opened = OpenBook(Bomb(GetParam().file), limits);
  EXPECT_FALSE(opened.book);
  EXPECT_EQ(opened.failure, xl::OpenFailure::TooLarge) << opened.error;
  EXPECT_NE(opened.error.find(GetParam().reason), std::string::npos) << opened.error;
}

INSTANTIATE_TEST_SUITE_P(
    Bombs, PackageRefusals,
    ::testing::Values(
        // 100 sheets of one shared 3 MiB member from 18 KB: the package as a whole passes the ratio bound.
        Refusal{"shared_member.xlsx", 0,
                "the archive inflates too far (more than 256 MiB and 100 times its packed size)"},
        // A member that states more than a member may inflate to is refused before any of it is inflated.
        Refusal{"long_stretch.xlsx", uint64_t{1} << 20, "inflates too far (more than 1 MiB)"},
        // One that states 1,000 bytes and inflates 1,000 times its packed size is held to the ratio at once.
        Refusal{"understated_bomb.xlsx", 0, "inflates too far (more than 256 MiB and 100 times its packed size)"}));

TEST(PackageBombs, EverySheetOfABookOfManyIsFoundByItsNameAtOnce) {
  // 65,535 sheets of one part: the search looks each up by name, which walked all the names for each.
  EngineFactory factory;
  const std::unique_ptr<xl::Application> app = factory.Create();
  const std::shared_ptr<xl::Workbook> book = app->GetWorkbooks()->Open(FromUtf8(Bomb("many_sheets.xlsx")));
  ASSERT_TRUE(book) << factory.LastOpenError();
  const std::vector<std::unique_ptr<xl::Worksheet>> sheets = app->Worksheets();
  ASSERT_EQ(sheets.size(), 65535u);
  for (const std::unique_ptr<xl::Worksheet>& each : sheets) {
    const std::unique_ptr<xl::Worksheet> found = book->Worksheets(each->Name());
    ASSERT_TRUE(found);
    ASSERT_EQ(found->Name(), each->Name());
  }
  const std::unique_ptr<xl::Worksheet> folded = book->Worksheets(u"s65535");
  ASSERT_TRUE(folded) << "names are looked up ignoring case";
  EXPECT_EQ(folded->Name(), u"S65535");
  EXPECT_FALSE(book->Worksheets(u"S65536"));
}

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The heap's bytes (the sanitizers' allocators are not glibc's, and do not tell it) in use, all arenas and the blocks
// mapped apart together.
uint64_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The heap a book's read took, against what it told at each report and at its end, which is what the read-ahead
// charges it.
struct HeapMeter final : GrowthMeter {
  void Grown(uint64_t bytes) override {
    const uint64_t heap = HeapInUse() - std::min(HeapInUse(), before);
    untold = std::max(untold, heap - std::min(heap, bytes));
  }
  uint64_t before = HeapInUse();
  uint64_t untold = 0;
};

// What a book says it holds is what the read-ahead charges it: a book of many small sheets held tens of megabytes
// more than it said (each sheet's columns, flags and records, and what the allocator takes for each of them), so
// that four of them passed the budget by a fifth while the charges kept to it.
TEST(PackageBombs, ABookOfManySmallSheetsTellsWhatItHolds) {
  for (const char* file : {"many_sheets_200.xlsx", "many_sheets.xlsx"}) {
    SCOPED_TRACE(file);
    malloc_trim(0);
    HeapMeter meter;
    Limits limits;
    limits.growth = &meter;
    OpenResult opened = OpenBook(Bomb(file), limits);
    ASSERT_TRUE(opened.book) << opened.error;
    const uint64_t held = HeapInUse() - std::min(HeapInUse(), meter.before), told = opened.book->Footprint();
    // Within a percent below (it said 2% less of the one, 11% of the other), within a tenth above.
    EXPECT_GE(told, held - held / 100) << "held " << held;
    EXPECT_LE(told, held + held / 10) << "held " << held;
    // And as it grew: at its reports it held up to 37 MB more than it told, what the reader holds for its sheets
    // and the room its columns were given since the last report.
    EXPECT_LE(meter.untold, held / 100) << "held " << held;
  }
}
#endif

#if defined(__linux__)
// The process's resident kilobytes, as /proc tells them: VmRSS now, VmHWM the most since ResetPeakResident.
std::optional<uint64_t> ResidentKb(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1));
  }
  return std::nullopt;
}
bool ResetPeakResident() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }
#endif

struct BudgetBomb {
  const char* file;
  size_t copies;
  uint64_t overPerMille;  // of a book: what it may grow between two of its reports, charged at the second
  bool large;             // too slow, and its heap not glibc's, under the sanitizers
};

class BudgetBombs : public ::testing::TestWithParam<BudgetBomb> {};

// Books whose package understates what reading them holds, read ahead under a budget of two of them: a sheet of
// 300,000 cells stated as 1,000 bytes, estimated at under a megabyte, so that all of them were read at once; a book
// of 65,535 sheets of one part. Books given up go back to the gate, where the search may take one over.
TEST_P(BudgetBombs, KeepToTheBudgetOfBooksReadAhead) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  if (GetParam().large) GTEST_SKIP() << "minutes under the sanitizers";
#endif
  const std::string path = Bomb(GetParam().file);
  uint64_t footprint = 0;
  size_t sheets = 0;
  {
    const OpenResult one = OpenBook(path);
    ASSERT_TRUE(one.book) << one.error;
    footprint = one.book->Footprint();
    sheets = one.book->Sheets().size();
  }
  Limits limits;
  limits.readAheadBudget = 2 * footprint;
#if defined(__linux__)
#if defined(__GLIBC__)
  malloc_trim(0);  // the book read above is no part of what the read-ahead holds
#endif
  const std::optional<uint64_t> base = ResidentKb("VmRSS");
  const bool peakKept = base && ResetPeakResident();
#endif
  {
    ReadAhead ahead(limits);
    // The same file again and again: each Open takes the first queued under its path.
    const std::vector<std::string> queued(GetParam().copies, path);
    ahead.Queue(queued, 8);
    for (const std::string& each : queued) {
      const OpenResult got = ahead.Open(each);
      ASSERT_TRUE(got.book) << got.error;
      EXPECT_EQ(got.book->Sheets().size(), sheets);
    }
    // The book the search reads itself is charged what it grew at each of its reports, and waits there while the
    // books read ahead beside it give way: the charges pass the budget by no more than it grew since its last
    // report. A book of 300,000 cells tells once, at 262,144 cells (before, twelve were read at once; then the
    // search's book went on beside a budget's worth read ahead, two books over it); a book of many small sheets
    // tells every 8 MiB of room given to its columns (before, it went on while the books beside it were freed, a
    // twentieth of a book over).
    EXPECT_LE(ahead.PeakCharged(), limits.readAheadBudget + footprint * GetParam().overPerMille / 1000);
  }
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // And the memory really taken keeps to the budget too: the books freed were kept by the arenas of the threads
  // that made them, while the next were made in others, so that the charges kept to the budget while two books of
  // 65,535 sheets were resident beside the one being read. Not for the small books: beside a budget of ten
  // megabytes, the workers' own stacks and heaps are no small part.
  if (peakKept && GetParam().large) {
    const std::optional<uint64_t> peak = ResidentKb("VmHWM");
    ASSERT_TRUE(peak);
    EXPECT_LE(*peak - *base, limits.readAheadBudget / 1024) << "resident before: " << *base << " KiB";
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Understated, BudgetBombs,
                         ::testing::Values(BudgetBomb{"understated.xlsx", 12, 875, false},
                                           BudgetBomb{"understated.xlsx", 3, 875, false},
                                           BudgetBomb{"many_sheets_200.xlsx", 4, 12, true}));

}  // namespace
}  // namespace tavrin::engine
