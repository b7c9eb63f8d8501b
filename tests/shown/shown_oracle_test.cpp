// What each cell shows, against LibreOffice in a Japanese locale as the independent oracle: every folder of
// tests/fixtures/shown holds a workbook, one CSV per sheet that LibreOffice exported "as shown", and the cells
// where LibreOffice is known to differ from the Japanese edition of the spreadsheet application, each with the text
// the application shows, which the engine must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/cell_dump.h"
#include "engine/open/open_book.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

fs::path Root() { return fs::path(TAVRIN_FIXTURES_DIR) / "shown"; }

std::vector<std::string> Cases() {
  std::vector<std::string> names;
  if (!fs::exists(Root())) return names;
  for (const auto& entry : fs::directory_iterator(Root())) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// RFC 4180 as LibreOffice writes it: fields in double quotes when they hold a comma, a quote or a line break.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
        field.push_back('"'), ++i;
      else if (c == '"')
        quoted = false;
      else
        field.push_back(c);
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rows.back().push_back(field);
      field.clear();
      rows.emplace_back();
    } else {
      field.push_back(c);
    }
  }
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(field);
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The text of a known difference, escaped as the cell dumps escape it (\\, \t, \n, \r).
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out.push_back(field[i]);
      continue;
    }
    const char c = field[++i];
    out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c);
  }
  return out;
}

// SHEET!REF of each cell where LibreOffice is known to differ, with the text the application shows there.
std::map<std::string, std::string> KnownDifferences(const fs::path& file) {
  std::map<std::string, std::string> known;
  std::istringstream in(ReadText(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    const size_t next = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    EXPECT_NE(next, std::string::npos) << file << ": no application text in " << line;
    if (next == std::string::npos) continue;
    known[line.substr(0, tab)] = Unescape(line.substr(tab + 1, next - tab - 1));
  }
  return known;
}

class ShownOracleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ShownOracleTest, CellsShowWhatLibreOfficeShowsButWhereItIsKnownToDiffer) {
  const fs::path dir = Root() / GetParam();
  fs::path input;
  std::vector<fs::path> sheets;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().stem() == "input") input = entry.path();
    if (entry.path().extension() == ".csv") sheets.push_back(entry.path());
  }
  ASSERT_FALSE(input.empty()) << "no input in " << dir;
  ASSERT_FALSE(sheets.empty()) << "no CSV in " << dir;
  const OpenResult opened = OpenBook(input);
  ASSERT_TRUE(opened.book) << input << ": " << opened.error;
  const Book& book = *opened.book;
  const std::map<std::string, std::string> known = KnownDifferences(dir / "known_differences.txt");

  size_t compared = 0, agreed = 0;
  std::set<std::string> stillDiffering;
  for (const fs::path& csv : sheets) {
    const std::string sheetName = csv.stem().string();
    int32_t sheet = -1;
    for (size_t s = 0; s < book.Sheets().size(); ++s) {
      if (ToUtf8(book.Sheets()[s].name) == sheetName) sheet = static_cast<int32_t>(s);
    }
    ASSERT_GE(sheet, 0) << "no sheet " << sheetName << " in " << input;
    const auto rows = ParseCsv(ReadText(csv));
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < rows[r].size(); ++c) {
        const auto row = static_cast<int32_t>(r + 1), column = static_cast<int32_t>(c + 1);
        const Cell* cell = book.Find(sheet, row, column);
        const std::string ours = cell ? ToUtf8(book.ShownText(*cell)) : std::string();
        const std::string ref = sheetName + "!" + CellRef(row, column);
        ++compared;
        if (ours == rows[r][c]) {
          ++agreed;
          continue;
        }
        if (const auto it = known.find(ref); it != known.end()) {
          stillDiffering.insert(ref);
          EXPECT_EQ(ours, it->second) << ref << ": not the text the application shows";
          continue;
        }
        ADD_FAILURE() << ref << ": LibreOffice shows \"" << rows[r][c] << "\", the engine \"" << ours << "\"";
      }
    }
  }
  // A known difference that is gone is a list gone stale.
  for (const auto& [ref, text] : known) {
    EXPECT_TRUE(stillDiffering.count(ref)) << ref << " is listed as a difference but agrees now";
  }
  EXPECT_GT(compared, 0u);
  std::cout << GetParam() << ": " << agreed << " of " << compared << " cells as LibreOffice shows them, "
            << stillDiffering.size() << " known differences\n";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ShownOracleTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ShownOracleTest);

}  // namespace
}  // namespace tavrin::engine
