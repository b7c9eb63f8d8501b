// The .xls files of the real-world corpus (skipped when the corpus is absent): the ones that are neither
// encrypted nor broken must open, the encrypted ones must be refused as such unless they carry the default
// password, none may crash; and a few cells
// that show one rule each, checked against what xlrd or the file's own suite says.
#include <gtest/gtest.h>

#include "support/corpus_manifest.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "engine/model/cell_dump.h"
#include "xls_test_support.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TAVRIN_CORPUS_DIR;

using Entry = tavrin::testing::CorpusEntry;

std::vector<Entry> BiffEntries() {
  std::vector<Entry> out;
  for (const Entry& e : tavrin::testing::ReadCorpusManifest(kCorpus)) {
    if (e.kind == "OLE2" || e.subkind.starts_with("raw BIFF")) out.push_back(e);
  }
  return out;
}

// Files the MANIFEST counts as sound that cannot be opened, and why.
const std::map<std::string, std::string> kKnownUnreadable = {
    // A record in the workbook globals claims more bytes than the stream holds, before any sheet is declared.
    {"apache_poi/test-data/spreadsheet/61300.xls", "damaged workbook stream"},
};

// Encrypted files that carry the default password, which the application opens without asking.
const std::set<std::string> kDefaultPassword = {
    "ExcelDataReader_ExcelDataReader/src/TestData/TestExcel_2040.xls",
    "ExcelDataReader_ExcelDataReader/src/TestData/protectedsheet-xxx.xls",
    "PHPOffice_PhpSpreadsheet/tests/data/Reader/XLS/pwtest.xls",
    "PHPOffice_PhpSpreadsheet/tests/data/Reader/XLS/pwtest3.xls",  // RC4 CryptoAPI
    "apache_poi/test-data/spreadsheet/50833.xls",
    "jmcnamara_spreadsheet-parseexcel/t/excel_files/pers-protected.xls",
    "tafia_calamine/tests/issue_385.xls",
};

TEST(XlsCorpus, SoundFilesOpenEncryptedOnesAreRefused) {
  if (!fs::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  int opened = 0, refused = 0;
  for (const Entry& e : BiffEntries()) {
    const auto bytes = testing::ReadBytes(kCorpus / e.path);
    if (!testing::IsCompound(bytes) && !testing::IsRawBiff(bytes)) continue;
    Book book;
    std::string error;
    try {
      testing::ReadXls(bytes, book);
    } catch (const ReadError& ex) {
      error = ex.what();
    } catch (const std::exception& ex) {
      ADD_FAILURE() << e.path << ": not a ReadError: " << ex.what();
      continue;
    }
    (error.empty() ? opened : refused)++;
    if (kDefaultPassword.count(e.path)) {
      EXPECT_EQ(error, "") << e.path;
    } else if (!e.encrypted.empty()) {
      EXPECT_NE(error, "") << e.path << ": an encrypted file opened";
      // A damaged encrypted file may fail before its encryption is seen.
      if (e.broken.empty()) {
        EXPECT_NE(error.find("encrypted"), std::string::npos) << e.path << ": " << error;
      }
    } else if (e.broken.empty() && !kKnownUnreadable.count(e.path)) {
      EXPECT_EQ(error, "") << e.path;
    }
    // A broken file may be read as far as it goes or be refused; it only must not crash or hang.
  }
  EXPECT_GT(opened, 800);
  EXPECT_GT(refused, 50);
}

struct Spot {
  const char* path;
  const char* line;  // one line the dump must hold
};

// Each workbook reads, and its dump (of the shown texts when shown) holds the line.
template <size_t N>
void ExpectSpots(const Spot (&spots)[N], bool shown) {
  for (const Spot& s : spots) {
    Book book;
    try {
      testing::ReadXls(testing::ReadBytes(kCorpus / s.path), book);
    } catch (const ReadError& e) {
      ADD_FAILURE() << s.path << ": " << e.what();
      continue;
    }
    const std::string dump = DumpCells(book, shown);
    EXPECT_NE(dump.find(std::string(s.line) + "\n"), std::string::npos) << s.path << " lacks " << s.line;
  }
}

TEST(XlsCorpus, CellsThatShowOneRuleEach) {
  if (!fs::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const Spot spots[] = {
      // Excel 95 with CODEPAGE 932.
      {"jmcnamara_spreadsheet-parseexcel/t/excel_files/Test95J.xls", "Sheet1-ASC\tB2\t1964/03/23"},
      // Excel 5/95 without CODEPAGE: the first font's Russian character set gives code page 1251.
      {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_411.xls", "Sheet1\tR2\tСчет-фактура №"},
      // [$-411]e, the Japanese era year, is a date format (xlrd does not know it).
      {"ExcelDataReader_ExcelDataReader/src/TestData/StringContinuationAfterCharacterData.xls",
       "Table1\tE30\t2015/04/01"},
      // A lone worksheet stream with BIFF3 records under a BIFF5-style BOF of version 0.
      {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_368_header.xls", "Sheet1\tA2\tBIFF3-5"},
      // BIFF2: INTEGER, NUMBER and LABEL records.
      {"ExcelDataReader_ExcelDataReader/src/TestData/as3xls_BIFF2.xls", "Sheet1\tB1\tHi"},
      // BIFF4 worksheet.
      {"ExcelDataReader_ExcelDataReader/src/TestData/as3xls_BIFF4.xls", "Sheet1\tC1\t10.22"},
      // RC4 with the default password, standard and CryptoAPI.
      {"apache_poi/test-data/spreadsheet/50833.xls", "Sheet1\tA1\ttest cell value"},
      {"jmcnamara_spreadsheet-parseexcel/t/excel_files/pers-protected.xls", "Лист1\tB1\t5685.38"},
      {"PHPOffice_PhpSpreadsheet/tests/data/Reader/XLS/pwtest3.xls", "Sheet1\tA1\tx"},
      // A compound file whose header counts 17 mini-FAT sectors where its chain holds one; the chains themselves
      // are sound and give the whole workbook, as LibreOffice reads it.
      {"ExcelDataReader_ExcelDataReader/src/TestData/ExcelLibrary_newdoc.xls", "First Sheet\tE3\tSecond string"},
      {"ExcelDataReader_ExcelDataReader/src/TestData/ExcelLibrary_newdoc.xls", "First Sheet\tA5\t32764.5"},
      // BIFF3 error cells.
      {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_466_biff3.xls", "Sheet1\tB1\tError 2042"},
  };
  ExpectSpots(spots, false);
}

// A cell XF whose used-attribute bit for the number format (fAtrNum) is clear names another format than its parent
// style: the cell shows its own, as LibreOffice shows it too (every formatted cell of these files agrees with it),
// not the style's. The bit says which attributes differ from the style, not which ones to take from it.
TEST(XlsCorpus, ACellShowsItsOwnFormatWhereItsXfLeavesTheFormatToTheStyle) {
  if (!fs::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const Spot spots[] = {
      // XF 24: own format mm/dd/yyyy, its style General.
      {"apache_poi/test-data/spreadsheet/ex45582-22397.xls", "Report 1\tB3\t07/01/2008"},
      // XF 27: own format [$-010409]#,##0, its style General.
      {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_51.xls", "MonthlyReleaseSheet\tB3\t221,141"},
  };
  ExpectSpots(spots, true);
}

}  // namespace
}  // namespace tavrin::engine
