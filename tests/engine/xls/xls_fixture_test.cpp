// Every .xls fixture (written by LibreOffice, or copied from the corpus) read into the model and dumped, against
// the dump its case expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/model/cell_dump.h"
#include "xls_test_support.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> XlsCases() {
  std::vector<std::string> cases;
  const fs::path root = fs::path(TAVRIN_FIXTURES_DIR) / "cells";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const fs::path input = entry.path() / "input.xls";
    if (!fs::exists(input)) continue;
    const auto bytes = testing::ReadBytes(input);
    // A file named .xls that holds another format is the business of another reader.
    if (testing::IsCompound(bytes) || testing::IsRawBiff(bytes)) cases.push_back(entry.path().filename().string());
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

class XlsFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(XlsFixture, DumpMatchesExpected) {
  const fs::path dir = fs::path(TAVRIN_FIXTURES_DIR) / "cells" / GetParam();
  std::ifstream expectedFile(dir / "expected.txt", std::ios::binary);
  std::stringstream expected;
  expected << expectedFile.rdbuf();
  Book book;
  testing::ReadXls(testing::ReadBytes(dir / "input.xls"), book);
  EXPECT_EQ(DumpCells(book), expected.str());
  EXPECT_EQ(book.RowCount(), 65536);
  EXPECT_EQ(book.ColumnCount(), 256);
}

INSTANTIATE_TEST_SUITE_P(Cells, XlsFixture, ::testing::ValuesIn(XlsCases()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tavrin::engine
