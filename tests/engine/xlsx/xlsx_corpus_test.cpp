// Every Office Open XML workbook of the real-world corpus through the reader: the good ones must open, the broken
// ones must be refused with a reason, and none may crash.
#include <gtest/gtest.h>

#include "support/corpus_manifest.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/xlsx/xlsx_reader.h"

namespace tavrin::engine {
namespace {

namespace fs = std::filesystem;

// Files the corpus lists as broken by their names or extensions although they are sound workbooks, which the
// application opens, and so does this reader.
const std::map<std::string, std::string> kSoundDespiteTheirNames = {
    {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_14_InvalidOADate.xlsx",
     "a date-formatted number beyond the last date: the application shows ####, the value is still there"},
    {"ExcelDataReader_ExcelDataReader/src/TestData/strict/Test_git_issue_14_InvalidOADate.xlsx", "the same, strict"},
    {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_271_InvalidDimension.xlsx",
     "a <dimension> that disagrees with the cells; the reader does not use it"},
    {"ExcelDataReader_ExcelDataReader/src/TestData/strict/Test_git_issue_271_InvalidDimension.xlsx",
     "the same, strict"},
    {"apache_poi/test-data/spreadsheet/MalformedSSTCount.xlsx",
     "a wrong count attribute on the shared strings; the reader does not use it"},
    {"roo-rb_roo-xls/test/files/type_excelx.xls", "a sound .xlsx named .xls; the format is known by content"},
    {"roo-rb_roo/test/files/type_excelx.ods", "a sound .xlsx named .ods; the format is known by content"},
};

// Files the corpus lists as sound that no reader can open.
const std::map<std::string, std::string> kKnownUnreadable = {
    {"valdergallo_data-importer/tests/data/Workbook3.xlsx",
     "the archive is damaged inside: a member's data runs into the next, unzip and Python's zipfile fail too"},
};

using Entry = tavrin::testing::CorpusEntry;

std::vector<Entry> OoxmlEntries(const fs::path& corpus) {
  std::vector<Entry> out;
  for (const Entry& e : tavrin::testing::ReadCorpusManifest(corpus)) {
    if (e.subkind == "OOXML-xl" || e.subkind == "OOXML(nonstd path)") out.push_back(e);
  }
  return out;
}

std::optional<std::string> ReadError(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    Book book;
    ReadXlsx(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, Limits{});
    book.Finish();
    return std::nullopt;
  } catch (const tavrin::ReadError& e) {
    return std::string(e.what());
  } catch (const std::exception& e) {
    return std::string("unexpected exception: ") + e.what();
  }
}

TEST(XlsxCorpus, SoundWorkbooksOpenAndBrokenOnesAreRefused) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<Entry> entries = OoxmlEntries(corpus);
  ASSERT_GT(entries.size(), 1000u);
  int opened = 0, refused = 0;
  for (const Entry& e : entries) {
    const std::optional<std::string> error = ReadError(corpus / e.path);
    const bool sound = ((e.encrypted.empty() && e.broken.empty()) || kSoundDespiteTheirNames.count(e.path)) &&
                       !kKnownUnreadable.count(e.path);
    if (error) {
      ++refused;
      EXPECT_FALSE(sound) << e.path << ": " << *error;
      EXPECT_EQ(error->rfind("unexpected", 0), std::string::npos) << e.path << ": " << *error;
      EXPECT_FALSE(error->empty()) << e.path;
    } else {
      ++opened;
      EXPECT_TRUE(sound) << e.path << " opened although the corpus lists it as " << e.broken;
    }
  }
  std::cout << opened << " opened, " << refused << " refused\n";
}

// A cell format with applyNumberFormat="0" whose numFmtId differs from its cell style's shows its own format, as
// LibreOffice shows it: the flag tells only that the two differ. Here numFmtId 1 ("0") under a General style.
TEST(XlsxCorpus, ACellFormatShowsItsOwnNumberFormatWhateverApplyNumberFormatSays) {
  const fs::path file =
      fs::path(TAVRIN_CORPUS_DIR) /
      "apache_poi/test-data/spreadsheet/"
      "craftonhills.edu_programreview_report.aspx_goalpriorityreport_0011d159-1eeb-4b63-8833-867b0926e5f3.xlsx";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Book book;
  ReadXlsx(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, Limits{});
  book.Finish();
  const std::string dump = DumpCells(book, true);
  EXPECT_NE(dump.find("Report\tD2\t1\n"), std::string::npos) << dump.substr(0, 400);  // 1.1 under "0"
  EXPECT_EQ(DumpCells(book).find("Report\tD2\t1\n"), std::string::npos);              // its value text is 1.1
}

}  // namespace
}  // namespace tavrin::engine
