// The command line's run against the double of the spreadsheet application, writing into a pipe as it would to a
// script: hits leave workbook by workbook, messages keep their place among them, and what looked like "no hits"
// says what it is.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "cli/catalogue.h"
#include "cli/console_run.h"
#include "fake_xl.h"

namespace tavrin::cli {
namespace {

namespace fs = std::filesystem;

class FakeEngine final : public Engine {
 public:
  fake::Factory factory;
  std::vector<std::string> readAhead;
  xl::FindArgs readAheadFind;
  xl::ApplicationFactory& Factory() override { return factory; }
  void ReadAhead(const std::vector<std::string>& paths, const xl::FindArgs& find) override {
    readAhead = paths;
    readAheadFind = find;
  }
  std::string LastOpenError() override { return "no such file"; }
};

fake::Book BookWith(const Text& sheet, const Text& ref, const Text& text) {
  fake::Book b;
  b.sheets.emplace_back(sheet);
  b.sheets.back().Put(ref, text);
  return b;
}

// stdout and stderr of the run, both into one pipe, stdout fully buffered as it is when it is not a terminal: the
// order in which the bytes arrive is the order in which the run flushed them.
struct Pipe {
  int read = -1;
  FILE* out = nullptr;
  FILE* err = nullptr;
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    read = fds[0];
    out = ::fdopen(::dup(fds[1]), "w");
    err = ::fdopen(fds[1], "w");
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
  }
  void CloseWriters() {
    std::fclose(out);
    std::fclose(err);
  }
  Console MakeConsole() const {
    Console c;
    c.out = out;
    c.err = err;
    return c;
  }
  // The next line, or "" when none came within the time (a safeguard against a hang, not a measurement).
  std::string Line(std::chrono::seconds patience) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (line.empty() || line.back() != '\n') {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{read, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char c;
      if (::read(read, &c, 1) != 1) return line;
      line.push_back(c);
    }
    return line;
  }
  std::string Rest() {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = ::read(read, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
    return s;
  }
};

Options Search(const Text& keyword, std::vector<std::string> paths) {
  Options o;
  o.keyword = keyword;
  o.paths = std::move(paths);
  return o;
}

class ConsoleRun : public ::testing::Test {
 protected:
  void SetUp() override { UseLanguage(Language::English, ""); }
};

// The first workbook's hit is in the pipe while the next workbook is still being opened.
TEST_F(ConsoleRun, FirstWorkbooksHitsArriveWhileALaterOneIsStillRead) {
  FakeEngine engine;
  engine.factory.files[u"/fake/a.xls"] = BookWith(u"S", u"A1", u"key one");
  engine.factory.files[u"/fake/b.xls"] = BookWith(u"S", u"B2", u"key two");
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  engine.factory.onCall = [gate](const std::string& call) {
    if (call == "Open /fake/b.xls") gate.wait();
  };
  Pipe pipe;
  ASSERT_GE(pipe.read, 0);
  int status = -1;
  std::thread run([&] {
    status = RunSearch(Search(u"key", {"/fake/a.xls", "/fake/b.xls"}), engine, pipe.MakeConsole());
    pipe.CloseWriters();
  });
  const std::string first = pipe.Line(std::chrono::seconds(10));
  release.set_value();
  run.join();
  EXPECT_EQ(first, "/fake/a.xls\tS\t1\t1\tkey one\n");
  EXPECT_EQ(pipe.Rest(), "/fake/b.xls\tS\t2\t2\tkey two\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(engine.readAhead, (std::vector<std::string>{"/fake/a.xls", "/fake/b.xls"}));
  // The reader is told the find the run makes, so that it can match ahead.
  EXPECT_EQ(engine.readAheadFind.what, u"key");
  EXPECT_EQ(engine.readAheadFind.lookAt, xl::xlPart);
}

// A message about a file stands where that file stands in the run's order, also when it is a folder without a
// workbook; --quiet leaves those messages out but not the exit status.
TEST_F(ConsoleRun, MessagesKeepTheirPlaceAmongTheHits) {
  const fs::path empty = fs::temp_directory_path() / ("tavrin-cli-empty-" + std::to_string(::getpid()));
  fs::remove_all(empty);
  fs::create_directories(empty);
  std::ofstream(empty / "notes.txt") << "no workbook\n";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet);
    FakeEngine engine;
    engine.factory.files[u"/fake/a.xls"] = BookWith(u"S", u"A1", u"key a");
    engine.factory.files[u"/fake/c.xls"] = BookWith(u"S", u"A1", u"key c");
    Pipe pipe;
    Options o = Search(u"key", {"/fake/a.xls", "/fake/missing.xls", empty.string(), "/fake/c.xls"});
    o.quiet = quiet;
    const int status = RunSearch(o, engine, pipe.MakeConsole());
    pipe.CloseWriters();
    const std::string said = quiet ? ""
                                   : "tavrin-find: /fake/missing.xls: no such file\n"
                                     "tavrin-find: " +
                                         empty.string() + ": there are no Excel files in the folder\n";
    EXPECT_EQ(pipe.Rest(), "/fake/a.xls\tS\t1\t1\tkey a\n" + said + "/fake/c.xls\tS\t1\t1\tkey c\n");
    EXPECT_EQ(status, 2);
  }
  fs::remove_all(empty);
}

// A --sheet that no searched workbook has is said, and is an error; one that some workbook has is not.
TEST_F(ConsoleRun, SheetNameThatNoWorkbookHasIsSaid) {
  FakeEngine engine;
  engine.factory.files[u"/fake/a.xls"] = BookWith(u"集計", u"A1", u"key");
  engine.factory.files[u"/fake/b.xls"] = BookWith(u"Other", u"A1", u"key");
  Pipe pipe;
  Options o = Search(u"key", {"/fake/a.xls", "/fake/b.xls"});
  o.sheets = {u"集計", u"集 計"};
  const int status = RunSearch(o, engine, pipe.MakeConsole());
  pipe.CloseWriters();
  EXPECT_EQ(pipe.Rest(),
            "/fake/a.xls\t集計\t1\t1\tkey\n"
            "tavrin-find: no searched workbook has a worksheet named 集 計\n");
  EXPECT_EQ(status, 2);
}

// The run's own checks speak the window's words under a Japanese locale, and nothing is searched after them.
TEST_F(ConsoleRun, RefusalsInTheUsersLanguage) {
  struct Case {
    Text from, to, keyword;
    std::string english, japanese;
  } cases[] = {
      {u"B", u"A", u"k",
       "the start column is to the right of the end column\n(--from must not come after --to; letters compare by "
       "character code, lower case after upper)",
       "入力範囲の左右を確認して下さい\n入力範囲の条件は\n　開始列のアルファベット = 終了列のアルファベット\n"
       "　開始列のアルファベット < 終了列のアルファベット"},
      {u"A", u"IW", u"k", "columns must be A to IV (the range of a worksheet)",
       "選択範囲はA～IV（Excelの表の範囲）で入力して下さい"},
      {u"A", u"IV", u"", "the main keyword is empty", "検索文字（メイン）を入力して下さい"},
  };
  for (const Language language : {Language::English, Language::Japanese}) {
    ASSERT_TRUE(UseLanguage(language, TAVRIN_LOCALE_DIR));
    for (const Case& c : cases) {
      FakeEngine engine;
      engine.factory.files[u"/fake/a.xls"] = BookWith(u"S", u"A1", u"k");
      Pipe pipe;
      Options o = Search(c.keyword, {"/fake/a.xls"});
      o.from = c.from;
      o.to = c.to;
      const int status = RunSearch(o, engine, pipe.MakeConsole());
      pipe.CloseWriters();
      EXPECT_EQ(pipe.Rest(), "tavrin-find: " + (language == Language::English ? c.english : c.japanese) + "\n");
      EXPECT_EQ(status, 2);
      EXPECT_EQ(engine.factory.record.Count("Create"), 0);
    }
  }
  UseLanguage(Language::English, "");
}

TEST(ProgressLine, FitsTheTerminalByLeavingOutTheStartOfThePath) {
  UseLanguage(Language::English, "");
  struct Case {
    Text path;
    int columns;
    std::string line;
  } cases[] = {
      {u"/d/a.xls", 80, "3/10 workbooks, 5 hits: /d/a.xls"},
      // Wide characters take two columns; the line stays within columns - 1.
      {u"/d/長い名前のフォルダ/ブック.xlsx", 40, "3/10 workbooks, 5 hits: \u2026ダ/ブック.xlsx"},
      {u"/d/a\x1b[2J.xls", 80, "3/10 workbooks, 5 hits: /d/a?[2J.xls"},
      {u"/d/a.xls", 10, "3/10 work"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgressLine(3, 10, 5, c.path, c.columns), c.line) << c.columns;
}

}  // namespace
}  // namespace tavrin::cli
