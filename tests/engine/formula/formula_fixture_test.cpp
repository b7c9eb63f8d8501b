// The formula line's text of a formula of each kind of token, in the same workbook as openpyxl writes it (.xlsx)
// and as LibreOffice saves it (.xls with its parsed tokens, shared and array formulas; .ods with OpenFormula):
// cases.tsv beside the fixtures holds what each cell shows. A book read for a search keeps none of them.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "engine/open/open_book.h"
#include "formula_lines.h"

namespace tavrin::engine::testing {
namespace {

const std::string kFixtures = std::string(TAVRIN_FORMULA_ORACLE_DIR) + "/fixtures";

struct Expected {
  std::string shown, xls, ods;
};

std::map<std::string, Expected> Cases() {
  std::map<std::string, Expected> cases;
  std::ifstream in(kFixtures + "/cases.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t at = 0;
    while (true) {
      const size_t tab = line.find('\t', at);
      f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    f.resize(5);
    cases[f[0]] = Expected{f[2], f[3], f[4]};
  }
  return cases;
}

std::map<std::string, std::string> Shown(const std::string& file) {
  const OpenResult opened = OpenBook(kFixtures + "/" + file, Limits{}, OpenOptions{.formulas = true});
  EXPECT_TRUE(opened.book) << file;
  std::map<std::string, std::string> out;
  if (!opened.book) return out;
  for (const std::string& line : FormulaLines(*opened.book, false)) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    if (line.substr(0, a) == "計算") out[line.substr(a + 1, b - a - 1)] = line.substr(b + 1);
  }
  return out;
}

TEST(FormulaFixtures, EveryKindOfTokenShowsAsTheApplicationWritesIt) {
  const auto cases = Cases();
  ASSERT_GE(cases.size(), 30u);
  for (const char* ext : {"xlsx", "xls", "ods"}) {
    SCOPED_TRACE(ext);
    auto shown = Shown(std::string("tokens.") + ext);
    for (const auto& [cell, e] : cases) {
      std::string want = e.shown;
      if (std::string(ext) == "xls" && !e.xls.empty()) want = e.xls;
      if (std::string(ext) == "ods" && !e.ods.empty()) want = e.ods;
      EXPECT_EQ(shown[cell], want) << cell;
    }
    // The second cell of the array formula shows it too.
    EXPECT_EQ(shown["D2"], "{=A1:A2*2}");
  }
}

TEST(FormulaFixtures, ABookReadForASearchKeepsNoFormula) {
  for (const char* ext : {"xlsx", "xls", "ods"}) {
    const OpenResult opened = OpenBook(kFixtures + "/tokens." + ext, Limits{});
    ASSERT_TRUE(opened.book) << ext;
    EXPECT_TRUE(FormulaLines(*opened.book, false).empty()) << ext;
  }
}

}  // namespace
}  // namespace tavrin::engine::testing
