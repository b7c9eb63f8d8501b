// The corpus's .xlsb files: the sound ones open and read the same cells as the same workbook saved in another
// format; the encrypted and broken ones are refused with a reason or read, and none crashes.
#include <gtest/gtest.h>

#include "support/corpus_manifest.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/book.h"
#include "engine/model/cell_dump.h"
#include "engine/open/open_book.h"
#include "engine/xlsb/xlsb_reader.h"
#include "support/file_bytes.h"

namespace tavrin::engine {
namespace {

using tavrin::testing::Slurp;

namespace fs = std::filesystem;

// Sound files that the engine refuses, and why.
const std::map<std::string, std::string> kKnownUnreadable = {
    {"SheetJS_test_files/large_strings.xlsb",
     "a sheet part of 112 MB inflated from 0.8 MB, past the bound on the inflate ratio that guards against bombs"},
};

// Files the corpus lists as broken by their names although they are sound workbooks.
const std::map<std::string, std::string> kSoundDespiteTheirNames = {
    {"ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_14_InvalidOADate.xlsb",
     "a date-formatted number beyond the last date: the application shows ####, the value is still there"},
};

// Twins whose dumps differ for a reason in the files themselves, not in the readers.
const std::map<std::string, std::string> kTwinsThatDiffer = {
    {"ExcelDataReader_ExcelDataReader/src/TestData/Test_Encoding_Formula_Date_1520.xlsb",
     "B6 holds TODAY(), cached on the day each file was saved"},
    {"SheetJS_test_files/formula_stress_test.xlsb", "Date!B6 is NOW() and Date!B7 TODAY(), cached when saved"},
    {"SheetJS_test_files/issue2717/issue2717.xlsb",
     "the sheet is named test here and precision in the .xlsx; every cell agrees"},
    {"docwire_docwire/tests/8.xlsb",
     "list bullets stored as U+25CF and a tab here, as a Wingdings l and spaces in the .xlsx"},
    {"python-excel_xlrd/tests/samples/sample.xlsb", "a different workbook: the .xlsx's sheet is empty"},
    {"tafia_calamine/tests/issues.xlsb", "Sheet1 is the third tab here and the second in the .xlsx"},
};

using Entry = tavrin::testing::CorpusEntry;

std::vector<Entry> XlsbEntries(const fs::path& corpus) {
  std::vector<Entry> out;
  for (const Entry& e : tavrin::testing::ReadCorpusManifest(corpus)) {
    if (e.subkind == "XLSB" || e.path.ends_with(".xlsb")) out.push_back(e);
  }
  return out;
}

// The dump through the reader itself, or the reason it refused.
std::string ReadThroughReader(const fs::path& file, std::optional<std::string>& error, const Limits& limits = {},
                              bool shown = false) {
  const std::string bytes = Slurp(file);
  try {
    Book book;
    ReadXlsb(ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), book, limits);
    book.Finish();
    return DumpCells(book, shown);
  } catch (const ReadError& e) {
    error = e.what();
  } catch (const std::exception& e) {
    error = std::string("unexpected exception: ") + e.what();
  }
  return {};
}

TEST(XlsbCorpus, SoundWorkbooksOpenAndTheOthersAreRefused) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  int opened = 0, refused = 0;
  for (const Entry& e : XlsbEntries(corpus)) {
    // Through the engine, which sends an encrypted .xlsb (a compound file) to the xls reader.
    const OpenResult result = OpenBook(corpus / e.path);
    const bool sound = e.subkind == "XLSB" && e.encrypted.empty() &&
                       (e.broken.empty() || kSoundDespiteTheirNames.count(e.path)) && !kKnownUnreadable.count(e.path);
    if (result.book) {
      ++opened;
      EXPECT_TRUE(e.encrypted.empty()) << e.path << " opened although encrypted";
    } else {
      ++refused;
      EXPECT_FALSE(result.error.empty()) << e.path << " refused without a reason";
      EXPECT_FALSE(sound) << e.path << " refused: " << result.error;
    }
    if (e.subkind == "XLSB") {
      std::optional<std::string> error;
      ReadThroughReader(corpus / e.path, error);
      EXPECT_FALSE(error && error->rfind("unexpected", 0) == 0) << e.path << ": " << *error;
    }
  }
  std::cout << "opened " << opened << ", refused " << refused << "\n";
}

// The same workbook in another format: the .xlsx or .xlsm beside it, or for SheetJS's re-saves of the Apache POI
// files ("2013/apachepoi_NAME.xlsb") the original NAME in POI's own folder.
std::optional<fs::path> TwinOf(const fs::path& corpus, const std::string& path) {
  const fs::path file = corpus / path;
  for (const char* ext : {".xlsx", ".xlsm"}) {
    fs::path twin = file;
    twin.replace_extension(ext);
    if (fs::exists(twin)) return twin;
  }
  const std::string prefix = "SheetJS_test_files/2013/apachepoi_";
  if (path.rfind(prefix, 0) == 0) {
    const std::string name = path.substr(prefix.size(), path.size() - prefix.size() - 5);
    const fs::path original = corpus / "apache_poi/test-data/spreadsheet" / name;
    if (fs::exists(original)) return original;
  }
  return std::nullopt;
}

TEST(XlsbCorpus, CellsAgreeWithTheSameWorkbookInAnotherFormat) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  int identical = 0, accepted = 0;
  for (const Entry& e : XlsbEntries(corpus)) {
    if (e.subkind != "XLSB") continue;
    const std::optional<fs::path> twin = TwinOf(corpus, e.path);
    if (!twin) continue;
    const OpenResult other = OpenBook(*twin);
    ASSERT_TRUE(other.book) << twin->string() << ": " << other.error;
    // The ones refused for a bound, not for damage, are read with the bound lifted: their cells are right too.
    Limits limits;
    if (kKnownUnreadable.count(e.path)) limits.maxInflateRatio = 1000;
    std::optional<std::string> error;
    const std::string dump = ReadThroughReader(corpus / e.path, error, limits);
    const std::string want = DumpCells(*other.book);
    if (kTwinsThatDiffer.count(e.path)) {
      EXPECT_NE(dump, want) << e.path << " now agrees with its twin; drop it from kTwinsThatDiffer";
      ++accepted;
      continue;
    }
    ASSERT_FALSE(error) << e.path << ": " << *error;
    EXPECT_EQ(dump, want) << e.path << " differs from " << twin->string();
    if (dump == want) ++identical;
  }
  std::cout << "twins identical " << identical << ", different for known reasons " << accepted << "\n";
  // The pairing rule found the suites' twins (about 150), not a handful.
  EXPECT_GT(identical, 100);
}

// The twins show the same text through their number formats too: the formats the .xlsb names are read as the
// .xlsx's are. SheetJS's re-save of a Japanese .xls gives a cell of the built-in m"月"d"日" the format yyyy/m/d.
const std::set<std::string> kTwinsThatShowOtherText = {"SheetJS_test_files/2013/apachepoi_12561-1.xls.xlsb"};

TEST(XlsbCorpus, CellsShowWhatTheSameWorkbookInAnotherFormatShows) {
  const fs::path corpus = TAVRIN_CORPUS_DIR;
  if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
  int identical = 0;
  for (const Entry& e : XlsbEntries(corpus)) {
    if (e.subkind != "XLSB" || kTwinsThatDiffer.count(e.path) || kKnownUnreadable.count(e.path)) continue;
    const std::optional<fs::path> twin = TwinOf(corpus, e.path);
    if (!twin) continue;
    const OpenResult other = OpenBook(*twin);
    ASSERT_TRUE(other.book) << twin->string() << ": " << other.error;
    std::optional<std::string> error;
    const std::string dump = ReadThroughReader(corpus / e.path, error, Limits{}, true);
    ASSERT_FALSE(error) << e.path << ": " << *error;
    const std::string want = DumpCells(*other.book, true);
    if (kTwinsThatShowOtherText.count(e.path)) {
      EXPECT_NE(dump, want) << e.path << " now shows what its twin shows; drop it from kTwinsThatShowOtherText";
      continue;
    }
    EXPECT_EQ(dump, want) << e.path << " shows other text than " << twin->string();
    if (dump == want) ++identical;
  }
  std::cout << "twins showing the same " << identical << "\n";
  EXPECT_GT(identical, 100);
}

}  // namespace
}  // namespace tavrin::engine
