// Workbooks written by other applications (LibreOffice, openpyxl, libxlsxwriter), read into the model and
// compared cell by cell with the dump that their writer meant.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/xlsx_reader.h"
#include "support/file_bytes.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Slurp;

namespace fs = std::filesystem;

std::vector<fs::path> FixtureDirs() {
  std::vector<fs::path> dirs;
  const fs::path root = fs::path(TAVRIN_FIXTURES_DIR) / "cells";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    if (entry.path().filename().string().rfind("xlsx_", 0) == 0 && fs::exists(entry.path() / "expected.txt"))
      dirs.push_back(entry.path());
  }
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

class XlsxFixture : public ::testing::TestWithParam<fs::path> {};

TEST_P(XlsxFixture, DumpMatchesTheWritersCells) {
  const fs::path dir = GetParam();
  fs::path input;
  for (const char* ext : {"input.xlsx", "input.xlsm"}) {
    if (fs::exists(dir / ext)) input = dir / ext;
  }
  ASSERT_FALSE(input.empty()) << "no input workbook in " << dir;
  const std::string bytes = Slurp(input);
  Book book;
  ReadXlsx(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, Limits{});
  book.Finish();
  EXPECT_EQ(DumpCells(book), Slurp(dir / "expected.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cells, XlsxFixture, ::testing::ValuesIn(FixtureDirs()),
                         [](const ::testing::TestParamInfo<fs::path>& info) { return info.param.filename().string(); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(XlsxFixture);

}  // namespace
}  // namespace tavrin::engine
