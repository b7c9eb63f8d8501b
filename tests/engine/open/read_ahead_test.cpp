// Reading ahead within the memory budget: the books held never add up past it, a book larger than the whole budget
// is still read (alone), and the worker count follows the CPUs the process may use. On copies of fixtures made by
// third-party writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine/open/read_ahead.h"
#include "engine/open/read_estimate.h"
#include "support/zip_builder.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

// `copies` copies of each fixture in a folder of their own, in a run order that mixes the formats.
std::vector<std::string> Copies(const std::string& folder, int copies) {
  const fs::path cells = fs::path(TAVRIN_FIXTURES_DIR) / "cells";
  const char* inputs[] = {"xlsx_openpyxl_basic/input.xlsx", "xls_biff8_basic/input.xls", "ods_basic/input.ods",
                          "xlsb_values_corpus/input.xlsb", "xlsx_libreoffice_formulas/input.xlsx"};
  const fs::path dir = fs::path(::testing::TempDir()) / folder;
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < copies; ++i) {
    for (const char* input : inputs) {
      const fs::path source = cells / input;
      const fs::path copy =
          dir / (std::to_string(i) + "_" + source.parent_path().filename().string() + source.extension().string());
      fs::copy_file(source, copy);
      paths.push_back(copy.string());
    }
  }
  return paths;
}

// The most that one of these books can be charged: its estimate while read, its own size after.
uint64_t LargestCharge(const std::vector<std::string>& paths) {
  uint64_t most = 0;
  for (const std::string& p : paths) {
    const OpenResult r = OpenBook(p);
    most = std::max({most, EstimateReadBytes(p), r.book ? r.book->Footprint() : 0});
  }
  return most;
}

TEST(ReadAhead, BooksHeldNeverAddUpPastTheBudget) {
  const std::vector<std::string> paths = Copies("budget", 8);
  Limits limits;
  limits.readAheadBudget = 3 * LargestCharge(paths);
  ReadAhead cache(limits);
  cache.Queue(paths, 8);
  for (const std::string& p : paths) {
    const OpenResult r = cache.Open(p);
    EXPECT_TRUE(r.book) << p << ": " << r.error;
  }
  EXPECT_LE(cache.PeakCharged(), limits.readAheadBudget);
  EXPECT_GT(cache.PeakCharged(), 0u);
}

// However much room the budget leaves, only so many books are started ahead of the search (on a local disk, where the
// workers fetch for themselves, a few per worker), and more are started as the search takes them; passing books by
// makes room as well.
TEST(ReadAhead, OnlySoManyBooksAreStartedAheadOfTheSearch) {
  const std::vector<std::string> paths = Copies("ahead", 10);
  ReadAhead cache(Limits{});
  cache.Queue(paths, 2);
  const size_t limit = 2 * ReadAhead::kAheadPerWorker;
  ASSERT_GT(paths.size(), 2 * limit);
  const auto settled = [&](size_t expected) {
    for (int i = 0; i < 500 && cache.Ahead() != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return cache.Ahead();
  };
  EXPECT_EQ(settled(limit), limit);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(cache.Ahead(), limit);  // and no more, given time
  // Idle workers start books again once half of those ahead are taken (not one for each book taken).
  for (size_t i = 0; i < limit / 2; ++i) {
    EXPECT_TRUE(cache.Open(paths[i]).book);
    EXPECT_LE(cache.Ahead(), limit);
  }
  EXPECT_EQ(settled(limit), limit);
  EXPECT_TRUE(cache.Open(paths[20]).book);  // sixteen passed by
  EXPECT_EQ(settled(limit), limit);
  for (size_t i = 21; i < paths.size(); ++i) EXPECT_TRUE(cache.Open(paths[i]).book) << paths[i];
  EXPECT_EQ(cache.Ahead(), 0u);
}

TEST(ReadAhead, ABookPastTheWholeBudgetIsReadAlone) {
  const std::vector<std::string> paths = Copies("alone", 2);
  Limits limits;
  limits.readAheadBudget = 1;  // every book is past it
  ReadAhead cache(limits);
  cache.Queue(paths, 4);
  for (const std::string& p : paths) {
    const OpenResult r = cache.Open(p);
    EXPECT_TRUE(r.book) << p << ": " << r.error;
  }
  // One book at a time: never two charged together.
  EXPECT_LE(cache.PeakCharged(), LargestCharge(paths));
}

TEST(ReadAhead, BooksPassedByAreDroppedAndTheRestStillServed) {
  const std::vector<std::string> paths = Copies("passed", 4);
  Limits limits;
  limits.readAheadBudget = 4 * LargestCharge(paths);
  ReadAhead cache(limits);
  cache.Queue(paths, 4);
  // The run skips every other book (as when a user's folder listing changed under it).
  for (size_t i = 1; i < paths.size(); i += 2) {
    const OpenResult r = cache.Open(paths[i]);
    EXPECT_TRUE(r.book) << paths[i] << ": " << r.error;
  }
  // A book passed by is read afresh when asked for after all.
  EXPECT_TRUE(cache.Open(paths[0]).book);
  EXPECT_LE(cache.PeakCharged(), limits.readAheadBudget);
}

// A run that ends (or stops) part-way forgets what it queued: the books read for it give their charge back, so that
// the next run, which queues the same folder again, is not held at the gate by books nobody will ask for.
TEST(ReadAhead, ForgettingARunGivesItsBooksBackToTheBudget) {
  const std::vector<std::string> paths = Copies("forget", 4);
  Limits limits;
  limits.readAheadBudget = 2 * LargestCharge(paths);
  ReadAhead cache(limits);
  for (int run = 0; run < 3; ++run) {
    cache.Queue(paths, 4);
    EXPECT_TRUE(cache.Open(paths[0]).book);  // the run stops after its first workbook
    cache.Forget();
  }
  // What the workers still read when forgotten is let go as they finish.
  for (int i = 0; i < 200 && cache.Charged() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(cache.Charged(), 0u);
  // And a whole run still goes through afterwards.
  cache.Queue(paths, 4);
  for (const std::string& p : paths) EXPECT_TRUE(cache.Open(p).book) << p;
}

// A package is judged by the inflated sizes its directory states for the parts a reader opens, not by its packed
// size: a few kilobytes on disk may be hundreds of megabytes to parse.
TEST(EstimateReadBytes, CountsThePartsAnArchiveInflatesNotItsPackedSize) {
  const fs::path dir = fs::path(::testing::TempDir()) / "estimate";
  fs::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    const fs::path p = dir / name;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  };
  const std::string sheet(4 << 20, 'x');
  const fs::path parts = write("parts.xlsx", testing::ZipOf({{"xl/worksheets/sheet1.xml", sheet}}));
  const fs::path picture = write("picture.xlsx", testing::ZipOf({{"xl/media/image1.xml", sheet}}));
  EXPECT_LT(fs::file_size(parts), 100000u);
  EXPECT_GE(EstimateReadBytes(parts), uint64_t{4} * sheet.size());
  EXPECT_LT(EstimateReadBytes(picture), uint64_t{1} << 20);  // pictures are not inflated by any reader
  // A directory that cannot be read counts as large as the bounds let the archive inflate.
  std::string cut = testing::ZipOf({{"xl/worksheets/sheet1.xml", sheet}});
  cut.resize(cut.size() - 10);
  EXPECT_GE(EstimateReadBytes(write("cut.xlsx", cut)), uint64_t{100} * (cut.size() - 10));
  // An archive comment of any length allowed puts the directory's end record further from the end of the file; it is
  // still found.
  for (const size_t commentLength : {size_t{100}, size_t{5000}, size_t{65535}}) {
    std::string commented = testing::ZipOf({{"xl/worksheets/sheet1.xml", sheet}});
    commented[commented.size() - 2] = static_cast<char>(commentLength & 0xFF);
    commented[commented.size() - 1] = static_cast<char>(commentLength >> 8);
    commented.append(commentLength, 'c');
    EXPECT_EQ(EstimateReadBytes(write("commented.xlsx", commented)) - commented.size(),
              EstimateReadBytes(parts) - fs::file_size(parts))
        << commentLength;
  }
}

#if defined(__linux__)
// Run by the test below in a process of its own, started afresh so that the count is first asked for there.
TEST(ReadAheadThreads, CountOfAChildProcess) {
  if (std::getenv("TAVRIN_AFFINITY_CHILD") == nullptr) GTEST_SKIP() << "only run by FollowsTheAffinityMask...";
  _exit(static_cast<int>(std::min(ReadAheadThreads(), 99u)));
}

TEST(ReadAheadThreads, FollowsTheAffinityMaskNotTheHardware) {
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
  int first = 0;
  while (!CPU_ISSET(first, &mine)) ++first;
  const pid_t child = fork();
  if (child == 0) {
    // Narrowed to one CPU before the program starts, as `taskset -c N` starts a process.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof(one), &one) != 0) _exit(100);
    setenv("TAVRIN_AFFINITY_CHILD", "1", 1);
    execl("/proc/self/exe", "engine_tests", "--gtest_filter=ReadAheadThreads.CountOfAChildProcess", nullptr);
    _exit(101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}
#endif

TEST(Limits, DefaultBudgetIsAnEighthOfMemoryWithinItsBounds) {
  const uint64_t budget = DefaultReadAheadBudget();
  EXPECT_GE(budget, uint64_t{256} << 20);
  EXPECT_LE(budget, uint64_t{1} << 30);
  EXPECT_EQ(Limits{}.readAheadBudget, budget);
}

}  // namespace
}  // namespace tavrin::engine
