// The command line as a new user types it: every option, the joined sub keywords, and a clear word for each
// mistake.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/catalogue.h"
#include "cli/options.h"

namespace tavrin::cli {
namespace {

struct SearchCase {
  std::vector<std::string> args;
  Text keyword, sub, from, to;
  std::string flags;  // of "ecwtrq": exact, case, width, trim, -r, quiet
  Format format;
  std::vector<Text> sheets;
  std::vector<std::string> paths;
};

std::string Line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) line += a + " ";
  return line;
}

TEST(ParseOptions, Searches) {
  UseLanguage(Language::English, "");
  const SearchCase cases[] = {
      {{"年少", "a.xls"}, u"年少", u"", u"A", u"IV", "", Format::Tsv, {}, {"a.xls"}},
      // Repeated --sub items join into the window's one comma-separated text, also with --sub=.
      {{"--sub", "年少", "--sub", "比率", "人口", "d"}, u"人口", u"年少,比率", u"A", u"IV", "", Format::Tsv, {}, {"d"}},
      {{"--sub=年少", "--sub", "比率,x", "k", "d"}, u"k", u"年少,比率,x", u"A", u"IV", "", Format::Tsv, {}, {"d"}},
      {{"--sub", "", "--sub", "b", "k", "d"}, u"k", u",b", u"A", u"IV", "", Format::Tsv, {}, {"d"}},
      {{"--from", "B", "--to=F", "--exact", "--case", "--width", "--trim", "-r", "-q", "--sheet", "S1", "--sheet",
        "S 2", "--format", "csv", "k", "a", "b"},
       u"k",
       u"",
       u"B",
       u"F",
       "ecwtrq",
       Format::Csv,
       {u"S1", u"S 2"},
       {"a", "b"}},
      {{"--format=json", "--quiet", "--recursive", "k", "a"}, u"k", u"", u"A", u"IV", "rq", Format::Json, {}, {"a"}},
      {{"-rq", "k", "a"}, u"k", u"", u"A", u"IV", "rq", Format::Tsv, {}, {"a"}},
      // After "--" everything is keyword and path; a lone "-" is never an option.
      {{"--", "--sub", "-r"}, u"--sub", u"", u"A", u"IV", "", Format::Tsv, {}, {"-r"}},
      {{"-", "a"}, u"-", u"", u"A", u"IV", "", Format::Tsv, {}, {"a"}},
      // The column texts are the run's to check, with its own messages.
      {{"--from", "b", "--to", "C", "k", "a"}, u"k", u"", u"b", u"C", "", Format::Tsv, {}, {"a"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(Line(c.args));
    const Parsed p = ParseOptions(c.args);
    ASSERT_EQ(static_cast<int>(p.action), static_cast<int>(Action::Search)) << p.error;
    const Options& o = p.options;
    EXPECT_EQ(ToUtf8(o.keyword), ToUtf8(c.keyword));
    EXPECT_EQ(ToUtf8(o.sub), ToUtf8(c.sub));
    EXPECT_EQ(ToUtf8(o.from), ToUtf8(c.from));
    EXPECT_EQ(ToUtf8(o.to), ToUtf8(c.to));
    std::string flags;
    // Read as the run's window reads them, so that each flag must also reach its own check box.
    if (HanteiOf(o, Hantei::Exact)) flags += 'e';
    if (HanteiOf(o, Hantei::Case)) flags += 'c';
    if (HanteiOf(o, Hantei::Width)) flags += 'w';
    if (HanteiOf(o, Hantei::Trim)) flags += 't';
    if (o.recursive) flags += 'r';
    if (o.quiet) flags += 'q';
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(static_cast<int>(o.format), static_cast<int>(c.format));
    EXPECT_EQ(o.sheets, c.sheets);
    EXPECT_EQ(o.paths, c.paths);
  }
}

TEST(ParseOptions, HelpVersionAndMistakes) {
  UseLanguage(Language::English, "");
  const struct {
    std::vector<std::string> args;
    Action action;
    std::string error;  // exactly what the user is told
  } cases[] = {
      // Help and version are answered whatever keyword and paths the line holds; an unknown option is still named.
      {{"--help"}, Action::Help, ""},
      {{"k", "a", "-h"}, Action::Help, ""},
      {{"-h", "--bogus"}, Action::UsageError, "unknown option --bogus"},
      {{"--version"}, Action::Version, ""},
      {{"--bogus", "k", "a"}, Action::UsageError, "unknown option --bogus"},
      {{"-x", "k", "a"}, Action::UsageError, "unknown option -x"},
      {{"-rx", "k", "a"}, Action::UsageError, "unknown option -rx"},
      {{"-qh"}, Action::Help, ""},
      {{"--bogus=1", "k", "a"}, Action::UsageError, "unknown option --bogus"},
      {{"--exact=yes", "k", "a"}, Action::UsageError, "option --exact takes no value"},
      {{"k", "a", "--sub"}, Action::UsageError, "option --sub needs a value"},
      {{"--format", "xml", "k", "a"}, Action::UsageError, "unknown format xml: use tsv, csv or json"},
      {{}, Action::UsageError, "no keyword and no path given"},
      {{"k"}, Action::UsageError, "no path given: name a workbook or a folder after the keyword"},
      {{"--exact", "--sub", "x", "k", "a"}, Action::UsageError, "--sub cannot be used with --exact"},
      {{"--cells", "a.xls", "b.xls"}, Action::UsageError, "--cells takes one file and no other argument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Line(c.args));
    const Parsed p = ParseOptions(c.args);
    EXPECT_EQ(static_cast<int>(p.action), static_cast<int>(c.action));
    EXPECT_EQ(p.error, c.error);
  }
}

// The help answers what a new user asks: every option, the wildcards and their escape, exact match telling case
// and width apart, the order of column letters, the escapes of the output, and two examples.
TEST(HelpText, TellsEveryOptionAndRule) {
  UseLanguage(Language::English, "");
  const std::string help = HelpText();
  for (const char* said :
       {"--sub",          "--from",      "--to",     "--exact",        "--case",          "--width", "--trim",
        "--sheet",        "-r",          "--format", "--quiet",        "--cells",         "--help",  "--version",
        "\"*\"",          "\"?\"",       "\"~*\"",   "case and width", "--from b --to C", "\\xHH",   "byte-order mark",
        "column_letters", "Exit status", "Examples:"}) {
    EXPECT_NE(help.find(said), std::string::npos) << said;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace tavrin::cli
