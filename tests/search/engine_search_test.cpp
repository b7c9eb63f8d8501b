// The workbook search and the run over real workbooks through the real engine: the fixtures were written by
// openpyxl, libxlsxwriter and LibreOffice, and their expected cell dumps were computed without our readers. Also
// checks that tavrin-find, given the same folder, prints exactly the run's result lists in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/model/cell_dump.h"
#include "engine/object_model/engine_application.h"
#include "engine/open/open_book.h"
#include "harness.h"
#include "results/result_lists.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const fs::path kCells = fs::path(TAVRIN_FIXTURES_DIR) / "cells";

struct DumpCell {
  std::string sheet;
  int32_t column, row;
  std::string text;  // unescaped UTF-8
};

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

std::vector<DumpCell> ParseDump(std::istream& in) {
  std::vector<DumpCell> cells;
  for (std::string line; std::getline(in, line);) {
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    if (t1 == std::string::npos || t2 == std::string::npos) continue;
    const std::string ref = line.substr(t1 + 1, t2 - t1 - 1);
    size_t i = 0;
    int32_t column = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') column = column * 26 + (ref[i++] - 'A' + 1);
    cells.push_back({Unescape(line.substr(0, t1)), column, std::stoi(ref.substr(i)), Unescape(line.substr(t2 + 1))});
  }
  return cells;
}

std::vector<DumpCell> ReadDump(const fs::path& file) {
  std::ifstream in(file);
  return ParseDump(in);
}

// What each cell shows through its number format, which the find matches; its agreement with LibreOffice is
// the oracle tests' matter (tests/shown), here it only tells which cells the find meets.
std::vector<DumpCell> ShownDump(const fs::path& input) {
  const engine::OpenResult opened = engine::OpenBook(input);
  std::istringstream in(opened.book ? engine::DumpCells(*opened.book, true) : std::string());
  return ParseDump(in);
}

std::vector<fs::path> FixtureInputs() {
  std::vector<fs::path> inputs;
  if (!fs::is_directory(kCells)) return inputs;
  for (const auto& dir : fs::directory_iterator(kCells)) {
    if (!fs::exists(dir.path() / "expected.txt")) continue;
    for (const auto& f : fs::directory_iterator(dir.path())) {
      if (f.path().stem() == "input") inputs.push_back(f.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

// With case and width told apart the find is plain containment of the keyword in the shown text, so the expected
// hits follow from the dumps alone: sheet by sheet, by columns (A to IV), top to bottom, with A1, the range's
// top-left cell, last on its sheet; each hit with the text of the cell's Value.
std::vector<std::string> ExpectedHits(const std::vector<DumpCell>& cells, const std::vector<DumpCell>& shown,
                                      const std::string& keyword) {
  std::map<std::tuple<std::string, int32_t, int32_t>, std::string> shownText;
  for (const DumpCell& c : shown) shownText[{c.sheet, c.row, c.column}] = c.text;
  std::vector<std::string> sheets;
  for (const DumpCell& c : cells) {
    if (std::find(sheets.begin(), sheets.end(), c.sheet) == sheets.end()) sheets.push_back(c.sheet);
  }
  std::vector<std::string> hits;
  for (const std::string& sheet : sheets) {
    std::vector<const DumpCell*> found;
    for (const DumpCell& c : cells) {
      const auto it = shownText.find({c.sheet, c.row, c.column});
      const std::string& text = it == shownText.end() ? c.text : it->second;
      if (c.sheet == sheet && c.column <= 256 && text.find(keyword) != std::string::npos) found.push_back(&c);
    }
    std::sort(found.begin(), found.end(), [](const DumpCell* a, const DumpCell* b) {
      const bool aFirst = a->column == 1 && a->row == 1, bFirst = b->column == 1 && b->row == 1;
      if (aFirst != bFirst) return bFirst;
      return std::pair(a->column, a->row) < std::pair(b->column, b->row);
    });
    for (const DumpCell* c : found) {
      hits.push_back(sheet + "!" + fake::Narrow(fake::AbsoluteAddress(c->row, c->column)) + " " + c->text);
    }
  }
  return hits;
}

class RealWorkbook : public ::testing::TestWithParam<fs::path> {};

TEST_P(RealWorkbook, FindsWhatTheDumpHolds) {
  const fs::path input = GetParam();
  const std::vector<DumpCell> cells = ReadDump(input.parent_path() / "expected.txt");
  const std::vector<DumpCell> shown = ShownDump(input);
  ASSERT_EQ(shown.size(), cells.size()) << input;
  for (const std::string keyword : {"e", "1", "漢", "ス", ","}) {
    engine::EngineFactory factory;
    fake::Window window;
    fake::ScriptedMessages messages;
    ModuleState state;
    fake::RecordingSink sink(state);
    SearchContext ctx{factory, window, messages, state, sink};
    window.texts[TextBox::txtKensakuMoji] = FromUtf8(keyword);
    window.hantei = {Hantei::Case, Hantei::Width};
    BookSearch(FromUtf8(input.string()), ctx);
    EXPECT_EQ(sink.hits, ExpectedHits(cells, shown, keyword)) << input << " keyword " << keyword;
    EXPECT_EQ(state.gAbort, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RealWorkbook, ::testing::ValuesIn(FixtureInputs()),
                         [](const auto& info) { return info.param.parent_path().filename().string(); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealWorkbook);

// The cell is found by what it shows, 1,234.50 through its format #,##0.00, and listed by its Value.
TEST(RealWorkbook, NumberCellStoresItsPlainValue) {
  const fs::path input = kCells / "xlsx_openpyxl_basic" / "input.xlsx";
  if (!fs::exists(input)) GTEST_SKIP() << "no fixture " << input;
  engine::EngineFactory factory;
  fake::Harness h;  // only its window and messages; the factory is the engine's
  ResultLists lists(h.state);
  SearchContext ctx{factory, h.window, h.messages, h.state, lists};
  h.window.texts[TextBox::txtKensakuMoji] = u"1,234.50";
  h.state.gTarget = FromUtf8(input.string());
  h.state.gFileName = u"input.xlsx";
  BookSearch(h.state.gTarget, ctx);
  ASSERT_EQ(lists.Count(), 1u);
  EXPECT_EQ(lists.lstKekka1()[0], u"1234.5");
  EXPECT_EQ(lists.List1()[0], u"1234.5" + Text(44, u' '));
  EXPECT_EQ(lists.lstKekka3()[0], u"Basic");
  EXPECT_EQ(lists.lstKekka4()[0], u"3");
  EXPECT_EQ(lists.lstKekka5()[0], u"2");
}

// --- tavrin-find against the run -----------------------------------------------------------------------------

// A folder of every fixture, named so that the window's order (ignoring case) differs from plain code order, and
// with a file that is no workbook.
fs::path MakeFolder() {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-find-vs-run-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  int n = 0;
  for (const fs::path& input : FixtureInputs()) {
    const std::string caseName = input.parent_path().filename().string();
    std::string name = (n++ % 2 ? caseName : std::string(1, char(std::toupper(caseName[0]))) + caseName.substr(1));
    name += input.extension() == ".xls" || input.extension() == ".xlsx" ? input.extension().string() : ".ods.xls";
    fs::copy_file(input, dir / name);
  }
  std::ofstream(dir / "notes.txt") << "not a workbook\n";
  fs::copy_file(kCells / "ods_basic" / "input.ods", dir / "sub" / "only-with-r.xls");
  return dir;
}

std::vector<Text> WindowOrder(const fs::path& dir) {
  std::vector<Text> names;
  for (const auto& f : fs::directory_iterator(dir)) {
    if (f.is_regular_file()) names.push_back(FromUtf8(f.path().filename().string()));
  }
  std::sort(names.begin(), names.end(), [](const Text& a, const Text& b) {
    const Text la = ToLower(a), lb = ToLower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

std::string RunLines(const fs::path& dir, const Text& keyword, const Text& sub, bool trim) {
  engine::EngineFactory factory;
  fake::Harness h;
  ResultLists lists(h.state);
  SearchContext ctx{factory, h.window, h.messages, h.state, lists};
  h.window.selFdr = true;
  h.window.folder = FromUtf8(dir.string());
  for (const Text& name : WindowOrder(dir)) h.window.files.push_back({name});
  h.window.texts[TextBox::txtKensakuMoji] = keyword;
  h.window.texts[TextBox::txtKensakuSub] = sub;
  if (trim) h.window.hantei.insert(Hantei::Trim);
  Command2Click(ctx, h.clock);
  std::string out;
  for (size_t i = 0; i < lists.Count(); ++i) {
    out += engine::EscapeField(lists.List2()[i]) + "\t" + engine::EscapeField(lists.lstKekka3()[i]) + "\t" +
           ToUtf8(lists.lstKekka4()[i]) + "\t" + ToUtf8(lists.lstKekka5()[i]) + "\t" +
           engine::EscapeField(lists.lstKekka1()[i]) + "\n";
  }
  return out;
}

// env: variables to set for the tool, as "NAME=value " words before the command.
std::string CliLines(const std::string& args, int& status, const std::string& env = "") {
  FILE* p = ::popen((env + TAVRIN_FIND_EXE + " " + args).c_str(), "r");
  std::string out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  status = ::pclose(p);
  return out;
}

TEST(TavrinFind, PrintsTheRunsHitsInTheRunsOrder) {
  if (FixtureInputs().empty()) GTEST_SKIP() << "no fixtures";
  const fs::path dir = MakeFolder();
  struct Case {
    Text keyword, sub;
    bool trim;
    std::string options;
  } cases[] = {
      {u"a", u"", false, ""},
      {u"E", u"", false, ""},
      {u" 1 ", u"2,", true, "--sub '2,' --trim"},
      {u"ｶ", u"", false, ""},
  };
  for (const Case& c : cases) {
    const std::string expected = RunLines(dir, c.keyword, c.sub, c.trim);
    int status = 0;
    const std::string printed = CliLines(c.options + " -- '" + ToUtf8(c.keyword) + "' '" + dir.string() + "'", status);
    EXPECT_EQ(printed, expected) << ToUtf8(c.keyword);
    EXPECT_FALSE(expected.empty()) << ToUtf8(c.keyword);
    EXPECT_EQ(WEXITSTATUS(status), expected.empty() ? 1 : 0) << ToUtf8(c.keyword);
  }
  int status = 0;
  const std::string recursive = CliLines("-r same '" + dir.string() + "'", status);
  EXPECT_NE(recursive.find("/sub/only-with-r.xls\t"), std::string::npos);
  EXPECT_EQ(recursive.rfind(RunLines(dir, u"same", u"", false), 0), 0u) << "the folder's own files come first";
  fs::remove_all(dir);
}

// Exit 0 with hits, 1 without, 2 after any error, and the messages in the user's language: the run's own in the
// window's words under a Japanese locale, English otherwise.
TEST(TavrinFind, ExitStatusAndMessages) {
  const fs::path book = kCells / "xlsx_openpyxl_basic" / "input.xlsx";
  if (!fs::exists(book)) GTEST_SKIP() << "no fixture " << book;
  const std::string b = "'" + book.string() + "'";
  const std::string ja = "LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8 ";
  const std::string en = "LC_ALL= LC_MESSAGES= LANG=C.UTF-8 ";
  struct Case {
    std::string env, args;
    int status;
    std::string says;  // part of what is printed (stdout and stderr together)
  } cases[] = {
      {en, "--case ASCII " + b, 0, "\tBasic\t6\t1\tASCII text\n"},
      {en, "--exact --trim ' 42 ' " + b, 0, "\tBasic\t1\t2\t42\n"},
      {en, "--from B --to F --sheet Basic ASCII " + b, 0, "\t6\t1\t"},
      {en, "nothing-like-this " + b, 1, ""},
      {en, "--sheet basic ASCII " + b, 2, "tavrin-find: no searched workbook has a worksheet named basic\n"},
      {ja, "--sheet basic ASCII " + b, 2, "tavrin-find: 検索したどのブックにもシート basic がありません\n"},
      {en, "ASCII /no/such/book.xls " + b, 2, "tavrin-find: /no/such/book.xls: no such file\n"},
      {ja, "ASCII /no/such/book.xls " + b, 2, "tavrin-find: /no/such/book.xls: 指定されたファイルが存在しません\n"},
      {ja, "--quiet ASCII /no/such/book.xls", 2, ""},
      {ja, "--from B --to A ASCII " + b, 2, "入力範囲の左右を確認して下さい\n入力範囲の条件は\n"},
      {en, "--from B --to A ASCII " + b, 2, "the start column is to the right of the end column\n"},
      {ja, "--to IW ASCII " + b, 2, "選択範囲はA～IV（Excelの表の範囲）で入力して下さい"},
      {ja, "--from 1 ASCII " + b, 2, "半角英字で入力して下さい"},
      {ja, "'' " + b, 2, "検索文字（メイン）を入力して下さい"},
      {en, "--exact --sub x ASCII " + b, 2, "tavrin-find: --sub cannot be used with --exact\nUsage:"},
      {en, "ASCII", 2, "no path given"},
      {en, "--bogus ASCII " + b, 2, "tavrin-find: unknown option --bogus\n"},
      {ja, "--bogus ASCII " + b, 2, "tavrin-find: 不明なオプション --bogus\n"},
      {en, "--help", 0, "Usage: tavrin-find [OPTION]... KEYWORD PATH..."},
      {ja, "-h", 0, "使い方: tavrin-find [オプション]... 検索文字 パス..."},
      {en, "--version", 0, "tavrin-find Version 1.0\n"},
  };
  for (const Case& c : cases) {
    int status = 0;
    const std::string out = CliLines(c.args + " 2>&1", status, c.env);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.env << c.args << "\n" << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
    if (c.says.empty()) {
      EXPECT_EQ(out, "") << c.args;
    }
  }
}

// A second --sub adds to the first, as the window's one comma-separated text; each format writes the same hits.
TEST(TavrinFind, RepeatedSubAndFormats) {
  const fs::path book = kCells / "xlsx_openpyxl_basic" / "input.xlsx";
  if (!fs::exists(book)) GTEST_SKIP() << "no fixture " << book;
  const std::string b = " '" + book.string() + "'";
  int s1 = 0, s2 = 0;
  const std::string joined = CliLines("--sub A,S a" + b, s1);
  EXPECT_EQ(CliLines("--sub A --sub S a" + b, s2), joined);
  EXPECT_FALSE(joined.empty());
  EXPECT_EQ(WEXITSTATUS(s2), 0);

  int status = 0;
  const std::string tsv = CliLines("ASCII" + b, status);
  const std::string csv = CliLines("--format csv ASCII" + b, status);
  const std::string json = CliLines("--format=json ASCII" + b, status);
  EXPECT_EQ(tsv, book.string() + "\tBasic\t6\t1\tASCII text\n");
  EXPECT_EQ(csv,
            "\xEF\xBB\xBF"
            "パス,シート,列,行,文字列\r\n" +
                book.string() + ",Basic,6,1,ASCII text\r\n");
  EXPECT_EQ(json,
            "{\"path\":\"" + book.string() +
                "\",\"sheet\":\"Basic\",\"column\":6,\"column_letters\":\"F\",\"row\":1,\"text\":\"ASCII text\"}\n");
}

// A folder that gives no workbook is said to, in the window's words under a Japanese locale.
TEST(TavrinFind, FolderWithoutWorkbooks) {
  const fs::path dir = fs::temp_directory_path() / ("tavrin-find-empty-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "notes.txt") << "not a workbook\n";
  int status = 0;
  const std::string out = CliLines("x '" + dir.string() + "' 2>&1", status, "LC_ALL= LC_MESSAGES= LANG=ja_JP.UTF-8 ");
  EXPECT_EQ(out, "tavrin-find: " + dir.string() + ": 指定されたフォルダ内にExcelファイルが存在しませんでした\n");
  EXPECT_EQ(WEXITSTATUS(status), 2);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrin
