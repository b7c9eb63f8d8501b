#include "engine/ods/ods_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ods/read_helpers.h"
#include "engine/open/open_book.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;
using testing::DumpOf;
using testing::ReadBytes;

const fs::path kFixtures = TAVRIN_FIXTURES_DIR;
const fs::path kCorpus = TAVRIN_CORPUS_DIR;
const fs::path kOwn = fs::path(TAVRIN_TESTS_DIR) / "ods" / "fixtures";

// LibreOffice-written packages against dumps kept by hand: text:s, spans and links, annotations left out,
// paragraphs joined with LF, dates on both sides of 1900-03-01, durations, rows and cells repeated with a value,
// a merged cell, a sheet without cells, a cell in the last row and column behind a million repeated empty rows,
// and a 1904 null date.
TEST(OdsReader, ReadsTheFixturesAsTheirDumpsSay) {
  std::vector<std::pair<fs::path, fs::path>> cases = {
      {kOwn / "cases.ods", kOwn / "cases.expected.txt"},
      {kOwn / "date1904.ods", kOwn / "date1904.expected.txt"},
  };
  for (const auto& dir : fs::directory_iterator(kFixtures / "cells")) {
    const std::string name = dir.path().filename().string();
    if (name.starts_with("ods_") && fs::exists(dir.path() / "input.ods"))
      cases.emplace_back(dir.path() / "input.ods", dir.path() / "expected.txt");
  }
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(DumpOf(ReadOds, ReadBytes(input)), ReadBytes(expected)) << input;
}

TEST(OdsReader, TheNullDateOf1904SwitchesTheDateSystem) {
  Book book;
  const std::string bytes = ReadBytes(kOwn / "date1904.ods");
  ReadOds(testing::View(bytes), book, Limits{});
  EXPECT_TRUE(book.Date1904());
  const Cell* cell = book.Find(0, 1, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->kind, CellKind::Date);
  EXPECT_DOUBLE_EQ(cell->number, 43834);  // 2024-01-05 counted from 1904-01-01
}

TEST(OdsReader, RefusesEncryptedPackages) {
  for (const char* file : {"roo-rb_roo/test/files/encrypted-letmein.ods", "tafia_calamine/tests/pass_protected.ods"}) {
    if (!fs::exists(kCorpus / file)) GTEST_SKIP() << "corpus absent";
    EXPECT_EQ(DumpOf(ReadOds, ReadBytes(kCorpus / file)), "error: the workbook is encrypted (password protected)");
  }
}

// A cell repeated over the whole sheet (999999999 columns by 999999999 rows) is refused at once rather than
// made cell by cell until memory runs out.
TEST(OdsReader, RefusesARepetitionPastTheCellBudgetAtOnce) {
  const fs::path file = kCorpus / "tafia_calamine/tests/issue_594_dos.ods";
  if (!fs::exists(file)) GTEST_SKIP() << "corpus absent";
  EXPECT_EQ(DumpOf(ReadOds, ReadBytes(file)), "error: too many cells (more than 200,000,000)");
}

bool IsOdf(const testing::ManifestRow& row) { return row.subkind.starts_with("ODF"); }

// Every ODF file of the corpus through the program's own open: the sound ones open, the encrypted ones are
// refused as encrypted, and none crashes. Files the manifest calls broken only for their name (an ODS under an
// .xls name, a "crash" reproducer of another reader that is a sound workbook) may open.
TEST(OdsReader, CorpusSweep) {
  const auto rows = testing::ManifestRows(kCorpus, IsOdf);
  if (rows.empty()) GTEST_SKIP() << "corpus absent";
  int opened = 0, refused = 0;
  for (const auto& row : rows) {
    const OpenResult result = OpenBook(kCorpus / row.path);
    if (!row.encrypted.empty()) {
      EXPECT_EQ(result.error, "the workbook is encrypted (password protected)") << row.path;
    } else if (row.broken.empty() && row.path != "tafia_calamine/tests/issue_594_dos.ods") {
      EXPECT_TRUE(result.book) << row.path << ": " << result.error;
    }
    (result.book ? opened : refused)++;
  }
  EXPECT_GT(opened, 170);
  RecordProperty("opened", opened);
  RecordProperty("refused", refused);
}

}  // namespace
}  // namespace tavrin::engine
