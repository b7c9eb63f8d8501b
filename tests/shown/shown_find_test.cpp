// The find with LookIn values meets the cells by what they show, end to end through tavrin-find: each example
// of a formatted cell that users search for is found by its shown text, not by its stored number, while the hit
// keeps the text of the cell's Value.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string RunFind(const std::string& args, int& status) {
  FILE* p = ::popen((std::string(TAVRIN_FIND_EXE) + " " + args).c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

// "ROW TEXT" of each hit line PATH, SHEET, COLUMN, ROW, TEXT.
std::vector<std::string> Hits(const std::string& out) {
  std::vector<std::string> hits;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    if (f.size() == 5) hits.push_back(f[3] + " " + f[4]);
  }
  return hits;
}

struct FindCase {
  const char* keyword;
  const char* options;
  std::vector<std::string> xlsx;  // the hits in the workbook openpyxl wrote
  std::vector<std::string> xls;   // in LibreOffice's .xls and .ods of it, which spell out its built-in formats
};

TEST(ShownFind, FindsWhatTheCellShows) {
  const fs::path root = fs::path(TAVRIN_FIXTURES_DIR) / "shown";
  const FindCase cases[] = {
      {"1,234", "", {"1 1234"}, {"1 1234"}},
      {"1234", "", {}, {}},  // the stored number is not what the cell shows
      {"令和5年", "", {"2 2023/04/01"}, {"2 2023/04/01"}},
      {"4月1日", "", {"2 2023/04/01", "3 2023/04/01", "10 2023/04/01"}, {"2 2023/04/01", "3 2023/04/01"}},
      {"2023/04/01", "", {}, {}},
      {"12.5%", "", {"4 0.125"}, {"4 0.125"}},
      {"0.125", "", {}, {}},
      {"¥5,000", "", {"5 5000", "6 5000"}, {"5 5000", "6 5000"}},
      {"５，０００", "", {"5 5000", "6 5000"}, {"5 5000", "6 5000"}},  // full width, told apart only by --width
      {"５，０００", "--width", {}, {}},
      {"9時05分", "", {"7 2023/04/01 9:05:00"}, {"7 2023/04/01 9:05:00"}},
      {"山田様", "--exact", {"8 山田"}, {"8 山田"}},
      {"土曜日", "", {"9 2023/04/01"}, {"9 2023/04/01"}},
      {"令和元年", "", {"11 2019/05/01"}, {}},  // LibreOffice's files lost the gannen tag
      // The sub keyword tests the text of the Value, not what the cell shows.
      {"年", "--sub 令和", {}, {}},
      {"年",
       "--sub 2023",
       {"2 2023/04/01", "3 2023/04/01", "10 2023/04/01"},
       {"2 2023/04/01", "3 2023/04/01", "10 2023/04/01"}},
  };
  for (const char* kind : {"xlsx", "xls", "ods"}) {
    const fs::path book = root / kind / (std::string("input.") + kind);
    if (!fs::exists(book)) GTEST_SKIP() << "no fixture " << book;
    for (const FindCase& c : cases) {
      int status = 0;
      const std::string out = RunFind(
          std::string(c.options) + " --sheet why --from A --to A -- '" + c.keyword + "' '" + book.string() + "'",
          status);
      const std::vector<std::string>& want = std::string(kind) == "xlsx" ? c.xlsx : c.xls;
      EXPECT_EQ(Hits(out), want) << kind << ": " << c.keyword << " " << c.options;
      EXPECT_EQ(WEXITSTATUS(status), want.empty() ? 1 : 0) << kind << ": " << c.keyword;
    }
  }
}

// A number under General, a boolean and an error are found by what they show (0.00001, TRUE, #REF!), not by
// the text of their Value (1E-05, True, Error 2023), which the hit keeps; in every reader's file of them.
TEST(ShownFind, FindsGeneralBooleansAndErrorsByWhatTheyShow) {
  const fs::path root = fs::path(TAVRIN_FIXTURES_DIR) / "shown";
  struct Case {
    const char* keyword;
    const char* options;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"#REF!", "--sheet bool_error", {"6 Error 2023"}},
      {"#N/A", "--sheet bool_error", {"9 Error 2042"}},
      {"Error 2023", "--sheet bool_error", {}},
      {"TRUE", "--sheet bool_error --exact", {"1 True"}},
      {"0.00001", "--sheet general --from A --to A", {"11 1E-05"}},
      {"1E-05", "--sheet general --from A --to A", {}},
      {"1.23457E+11", "--sheet general --from A --to A", {"2 123456789100", "17 123456789100"}},
      {"12345678912.3456", "--sheet general --from A --to A", {}},
  };
  for (const char* kind : {"xlsx", "xls", "ods"}) {
    const fs::path book = root / kind / (std::string("input.") + kind);
    if (!fs::exists(book)) GTEST_SKIP() << "no fixture " << book;
    for (const Case& c : cases) {
      int status = 0;
      const std::string out =
          RunFind(std::string(c.options) + " -- '" + c.keyword + "' '" + book.string() + "'", status);
      EXPECT_EQ(Hits(out), c.hits) << kind << ": " << c.keyword;
    }
  }
  // The application's own .xlsb: the error cells of column A and B in row 5 are #REF!.
  const fs::path xlsb = root / "xlsb" / "input.xlsb";
  if (!fs::exists(xlsb)) GTEST_SKIP() << "no fixture " << xlsb;
  int status = 0;
  EXPECT_EQ(Hits(RunFind("--exact -- '#REF!' '" + xlsb.string() + "'", status)),
            (std::vector<std::string>{"5 Error 2023", "5 Error 2023"}));
  EXPECT_EQ(Hits(RunFind("--exact -- TRUE '" + xlsb.string() + "'", status)).size(), 10u);  // its 10 booleans TRUE
}

TEST(ShownFind, CellsDumpShowsTheShownTextOnRequest) {
  const fs::path book = fs::path(TAVRIN_FIXTURES_DIR) / "shown" / "xlsx" / "input.xlsx";
  if (!fs::exists(book)) GTEST_SKIP() << "no fixture " << book;
  int status = 0;
  const std::string value = RunFind("--cells '" + book.string() + "'", status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string shown = RunFind("--cells --shown '" + book.string() + "'", status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(value.find("why\tA1\t1234\n"), std::string::npos);
  EXPECT_NE(shown.find("why\tA1\t1,234\n"), std::string::npos);
  EXPECT_NE(shown.find("why\tA2\t令和5年4月1日\n"), std::string::npos);
  EXPECT_NE(shown.find("why\tA8\t山田様\n"), std::string::npos);
}

// --codes tells which format a cell was shown through: a built-in id as the code of the Japanese edition, a
// text under its text format, and General for a cell without one.
TEST(ShownFind, CellsDumpShowsTheFormatCodeOnRequest) {
  const fs::path book = fs::path(TAVRIN_FIXTURES_DIR) / "shown" / "xlsx" / "input.xlsx";
  if (!fs::exists(book)) GTEST_SKIP() << "no fixture " << book;
  int status = 0;
  const std::string codes = RunFind("--cells --codes '" + book.string() + "'", status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(codes.find("why\tA1\t#,##0\n"), std::string::npos);
  EXPECT_NE(codes.find("why\tB1\tGeneral\n"), std::string::npos);
  EXPECT_NE(codes.find("why\tA8\t@\"様\"\n"), std::string::npos);
  EXPECT_NE(codes.find("why\tA10\tyyyy\"年\"m\"月\"d\"日\"\n"), std::string::npos);  // built-in 31
}

}  // namespace
