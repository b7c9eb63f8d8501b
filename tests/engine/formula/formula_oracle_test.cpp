// The differential test of formula text: every formula cell of the corpus's .xls, .xlsb and .ods files, as the
// workbook window's formula line shows it, against the same file converted to .xlsx by LibreOffice and read by the
// .xlsx reader (make_formula_oracle.sh writes that reference: a digest of each file's cells, and the cells known to
// differ, whose files known_differences.tsv lists with the reason). Every cell but those must agree. Skipped
// without the corpus.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/open/open_book.h"
#include "formula_lines.h"

namespace tavrin::engine::testing {
namespace {

const std::filesystem::path kHere = TAVRIN_FORMULA_ORACLE_DIR;
const std::filesystem::path kCorpus = TAVRIN_CORPUS_DIR;

std::vector<std::vector<std::string>> ReadTsv(const std::filesystem::path& path, size_t fields) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> row;
    size_t at = 0;
    for (size_t i = 0; i + 1 < fields; ++i) {
      const size_t tab = line.find('\t', at);
      if (tab == std::string::npos) break;
      row.push_back(line.substr(at, tab - at));
      at = tab + 1;
    }
    row.push_back(line.substr(at));
    if (row.size() == fields) rows.push_back(std::move(row));
  }
  return rows;
}

TEST(FormulaOracle, EveryFormulaCellAgreesWithLibreOfficesConversionOrIsAKnownDifference) {
  if (!std::filesystem::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const auto oracle = ReadTsv(kHere / "oracle.tsv", 3);
  ASSERT_FALSE(oracle.empty());
  std::map<std::string, std::string> known;  // path -> why it differs
  for (const auto& row : ReadTsv(kHere / "known_differences.tsv", 2)) known[row[0]] = row[1];
  // path -> "sheet\tcell" -> D (another text), M (no formula here), E (none in the conversion)
  std::map<std::string, std::map<std::string, char>> differ;
  for (const auto& row : ReadTsv(kHere / "differences.tsv", 4)) {
    std::istringstream cellsOf(row[3]);
    for (std::string cell; cellsOf >> cell;) differ[row[0]][row[1] + "\t" + cell] = row[2][0];
  }

  uint64_t cells = 0, agreeing = 0, counts[3] = {};
  size_t filesAgreeing = 0;
  std::set<std::string> seen;
  for (const auto& row : oracle) {
    const std::string& path = row[0];
    seen.insert(path);
    SCOPED_TRACE(path);
    const OpenResult opened = OpenBook((kCorpus / path).string(), Limits{}, OpenOptions{.formulas = true});
    // A file this refuses (damaged beyond what it reads) has no formula here: a difference like any other.
    std::vector<std::string> ours = opened.book ? FormulaLines(*opened.book, true) : std::vector<std::string>{};
    const auto listed = differ.find(path);
    uint64_t differing = 0;
    if (listed != differ.end()) {
      // The known differences are left out of both sides; every other cell must agree.
      std::erase_if(ours, [&](const std::string& line) {
        const size_t second = line.find('\t', line.find('\t') + 1);
        return listed->second.count(line.substr(0, second)) > 0;
      });
      for (const auto& [cell, kind] : listed->second) {
        counts[kind == 'D' ? 0 : kind == 'M' ? 1 : 2]++;
        if (kind != 'E') ++differing;
      }
      EXPECT_TRUE(known.count(path)) << "differs from LibreOffice's conversion in " << listed->second.size()
                                     << " cells: known_differences.tsv must say why";
    } else {
      EXPECT_FALSE(known.count(path)) << "agrees now: remove it from known_differences.tsv";
      ++filesAgreeing;
    }
    char digest[40];
    std::snprintf(digest, sizeof digest, "%016" PRIx64, DigestOf(ours));
    const uint64_t count = std::stoull(row[1]);
    cells += count;
    agreeing += ours.size();
    EXPECT_EQ(ours.size() + differing, count);
    EXPECT_EQ(std::string(digest), row[2]) << "its formulas differ from LibreOffice's conversion; run "
                                              "make_formula_oracle.sh with TAVRIN_ORACLE_KEEP to see them";
  }
  for (const auto& [path, why] : known) EXPECT_TRUE(differ.count(path)) << path << ": listed but shows no difference";
  std::printf("formula cells: %" PRIu64 ", agreeing %" PRIu64 ", known to differ %" PRIu64 " (another text %" PRIu64
              ", no formula here %" PRIu64 "), and %" PRIu64
              " formulas here that the conversion lacks; files: %zu, agreeing whole %zu, known to differ %zu\n",
              cells, agreeing, counts[0] + counts[1], counts[0], counts[1], counts[2], oracle.size(), filesAgreeing,
              known.size());
}

}  // namespace
}  // namespace tavrin::engine::testing
