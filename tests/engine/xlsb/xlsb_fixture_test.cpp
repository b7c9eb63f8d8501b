// Workbooks the application saved as .xlsb (from the corpus, no Debian tool writes the format), read through the
// reader and compared with the dump of the same workbook saved as .xlsx.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsb/xlsb_reader.h"
#include "support/file_bytes.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Slurp;

namespace fs = std::filesystem;

// Loads a workbook for the tests here: ReadXlsb fills the caller's book, and Finish has to follow
// before anything is asked of it. The view only points into the bytes, so they must outlive the
// read; a temporary from Slurp does, since it lives until the end of the calling statement. A
// ReadError is not caught and fails the calling test.
void Read(const std::string& bytes, Book& book) {
  ReadXlsb(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, Limits{});
  book.Finish();
}

// The error code makes a missing cells directory give an empty list instead of an exception.
// Sorting fixes the test order, because directory iteration has none of its own.
std::vector<fs::path> FixtureDirs() {
  std::vector<fs::path> dirs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(TAVRIN_FIXTURES_DIR) / "cells", ec)) {
    // With position 0, rfind can match only at the start of the name, which makes this a prefix
    // test.
    if (entry.path().filename().string().rfind("xlsb_", 0) == 0 && fs::exists(entry.path() / "expected.txt"))
      dirs.push_back(entry.path());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

class XlsbFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(XlsbFixture, DumpMatchesTheXlsxTwin) {
  Book book;
  Read(Slurp(GetParam() / "input.xlsb"), book);
  EXPECT_EQ(DumpCells(book), Slurp(GetParam() / "expected.txt"));
}

// The directory name becomes part of the test name, so it may hold only letters, digits and
// underscores; googletest rejects a hyphen or a dot.
INSTANTIATE_TEST_SUITE_P(Cells, XlsbFixture, ::testing::ValuesIn(FixtureDirs()),
                         [](const ::testing::TestParamInfo<fs::path>& info) { return info.param.filename().string(); });
// Without this, googletest reports a failure when FixtureDirs finds nothing and the suite has no
// cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(XlsbFixture);

TEST(XlsbReader, TheDateSystemComesFromTheWorkbook) {
  for (const auto& [fixture, date1904] :
       {std::pair{"xlsb_1904_corpus", true}, std::pair{"xlsb_values_corpus", false}}) {
    Book book;
    Read(Slurp(fs::path(TAVRIN_FIXTURES_DIR) / "cells" / fixture / "input.xlsb"), book);
    EXPECT_EQ(book.Date1904(), date1904) << fixture;
    EXPECT_EQ(book.RowCount(), 1048576);
    EXPECT_EQ(book.ColumnCount(), 16384);
  }
}

TEST(XlsbReader, SheetKindsComeFromTheRelationships) {
  const fs::path file = fs::path(TAVRIN_CORPUS_DIR) / "SheetJS_test_files/BlankSheetTypes.xlsb";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  Book book;
  Read(Slurp(file), book);
  const std::vector<std::pair<std::u16string, SheetKind>> want = {{u"Sheet1", SheetKind::Worksheet},
                                                                  {u"Chart1", SheetKind::Chart},
                                                                  {u"Macro1", SheetKind::Macro},
                                                                  {u"Dialog1", SheetKind::Dialog}};
  // An assertion that stops the test, because the loop below indexes Sheets() by the size of the
  // wanted list.
  ASSERT_EQ(book.Sheets().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(book.Sheets()[i].name, want[i].first) << i;
    EXPECT_EQ(book.Sheets()[i].kind, want[i].second) << i;
  }
}

TEST(XlsbReader, TheWorkbookPartIsWhereThePackageRelationshipsSay) {
  // Its parts are under wtf/ instead of xl/.
  const fs::path file = fs::path(TAVRIN_CORPUS_DIR) / "SheetJS_test_files/wtf_path.xlsb";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  Book book;
  Read(Slurp(file), book);
  const std::string dump = DumpCells(book);
  // The tabs and the line end belong to the search: without the final newline, a value of 10 would
  // also match.
  EXPECT_NE(dump.find("SheetJS\tA1\t1\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("SheetJS\tD2\tsheetjs\n"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tavrin::engine
