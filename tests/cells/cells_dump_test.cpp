// Each folder of tests/fixtures/cells holds a workbook made by a third-party writer and the dump its writer meant;
// the engine must read the workbook, whatever its name says, to exactly that dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/cell_dump.h"
#include "engine/open/open_book.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Cases() {
  std::vector<std::string> names;
  const fs::path root = fs::path(TAVRIN_FIXTURES_DIR) / "cells";
  if (!fs::exists(root)) return names;
  for (const auto& entry : fs::directory_iterator(root)) {
    if (entry.is_directory() && fs::exists(entry.path() / "expected.txt"))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path InputOf(const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().stem() == "input") return entry.path();
  }
  return {};
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first differing line, so that a failure says where the reader went wrong.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "identical";
    if (!ha || !hb || la != lb) {
      return "line " + std::to_string(line) + "\n  expected: " + (ha ? la : "<end>") +
             "\n  actual:   " + (hb ? lb : "<end>");
    }
  }
}

class CellsDumpTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CellsDumpTest, ReadsWhatTheWriterMeant) {
  const fs::path dir = fs::path(TAVRIN_FIXTURES_DIR) / "cells" / GetParam();
  const fs::path input = InputOf(dir);
  ASSERT_FALSE(input.empty()) << "no input file in " << dir;
  const OpenResult opened = OpenBook(input);
  ASSERT_TRUE(opened.book) << input << ": " << opened.error;
  const std::string expected = ReadText(dir / "expected.txt");
  const std::string actual = DumpCells(*opened.book);
  EXPECT_TRUE(actual == expected) << FirstDifference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CellsDumpTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CellsDumpTest);

}  // namespace
}  // namespace tavrin::engine
