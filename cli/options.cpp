#include "cli/options.h"

#include "cli/catalogue.h"

namespace tavrin::cli {

namespace {

bool IsValueOption(const std::string& name) {
  return name == "--sub" || name == "--from" || name == "--to" || name == "--sheet" || name == "--format";
}

}  // namespace

bool HanteiOf(const Options& o, Hantei option) {
  switch (option) {
    case Hantei::Exact: return o.exact;
    case Hantei::Case: return o.matchCase;
    case Hantei::Width: return o.width;
    case Hantei::Trim: return o.trim;
  }
  return false;
}

Parsed ParseOptions(const std::vector<std::string>& args) {
  Parsed p;
  Options& o = p.options;
  auto fail = [&p](std::string why) {
    p.action = Action::UsageError;
    p.error = std::move(why);
    return p;
  };
  bool keywordSeen = false, optionsDone = false, subSeen = false;
  bool help = false, version = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    if (optionsDone || a.size() < 2 || a[0] != '-') {
      if (!keywordSeen) {
        o.keyword = FromUtf8(a);
        keywordSeen = true;
      } else {
        o.paths.push_back(a);
      }
      continue;
    }
    if (a == "--") {
      optionsDone = true;
      continue;
    }
    // Short flags may be written together, as "-rq".
    if (a[1] != '-' && a.size() > 2 && a.find_first_not_of("rqh", 1) == std::string::npos) {
      for (size_t k = 1; k < a.size(); ++k) {
        if (a[k] == 'r')
          o.recursive = true;
        else if (a[k] == 'q')
          o.quiet = true;
        else
          help = true;
      }
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (a.starts_with("--")) {
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        value = a.substr(eq + 1);
        a.resize(eq);
        hasValue = true;
        if (!IsValueOption(a)) {
          if (a == "--help" || a == "--version" || a == "--exact" || a == "--case" || a == "--width" || a == "--trim" ||
              a == "--quiet" || a == "--index-fallback")
            return fail(Subst(Tr("option %s takes no value"), {a}));
          // The index's file is the one value that must be joined by "=": "--index PATH" names a path to search.
          if (a == "--index") {
            if (value.empty()) return fail(Subst(Tr("option %s needs a value"), {a + "="}));
            o.index = true;
            o.indexDb = value;
            continue;
          }
          return fail(Subst(Tr("unknown option %s"), {a}));
        }
      }
    }
    if (IsValueOption(a)) {
      if (!hasValue) {
        if (i + 1 >= args.size()) return fail(Subst(Tr("option %s needs a value"), {a}));
        value = args[++i];
      }
      if (a == "--sub") {
        // The window takes one text of comma-separated items; each --sub adds its items to it.
        if (subSeen) o.sub += u',';
        o.sub += FromUtf8(value);
        subSeen = true;
      } else if (a == "--from") {
        o.from = FromUtf8(value);
      } else if (a == "--to") {
        o.to = FromUtf8(value);
      } else if (a == "--sheet") {
        o.sheets.push_back(FromUtf8(value));
      } else if (!ParseFormat(value, o.format)) {
        return fail(Subst(Tr("unknown format %s: use tsv, csv or json"), {value}));
      }
    } else if (a == "--index") {
      o.index = true;
    } else if (a == "--index-fallback") {
      o.indexFallback = true;
    } else if (a == "--exact") {
      o.exact = true;
    } else if (a == "--case") {
      o.matchCase = true;
    } else if (a == "--width") {
      o.width = true;
    } else if (a == "--trim") {
      o.trim = true;
    } else if (a == "-r" || a == "--recursive") {
      o.recursive = true;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "-h" || a == "--help") {
      help = true;
    } else if (a == "--version") {
      version = true;
    } else if (a == "--cells") {
      return fail(Tr("--cells takes one file and no other argument"));
    } else {
      return fail(Subst(Tr("unknown option %s"), {a}));
    }
  }
  // Asking for help is answered whatever else the line holds, as command-line tools do.
  if (help) {
    p.action = Action::Help;
    return p;
  }
  if (version) {
    p.action = Action::Version;
    return p;
  }
  if (!keywordSeen) return fail(Tr("no keyword and no path given"));
  if (o.paths.empty()) return fail(Tr("no path given: name a workbook or a folder after the keyword"));
  // The window empties and disables the sub keywords while exact match is checked.
  if (o.exact && subSeen) return fail(Tr("--sub cannot be used with --exact"));
  return p;
}

std::string UsageText() {
  return Tr(
      "Usage: tavrin-find [OPTION]... KEYWORD PATH...\n"
      "       tavrin-find --cells FILE\n"
      "Try 'tavrin-find --help' for more information.\n");
}

std::string HelpText() {
  return Tr(
      "Usage: tavrin-find [OPTION]... KEYWORD PATH...\n"
      "       tavrin-find --cells FILE\n"
      "Searches workbooks for KEYWORD by the rules of the Tavrin window and prints\n"
      "one line per matching cell, in the order the window lists them. A PATH that\n"
      "is a folder stands for every file in it whose name contains \".xls\" (.xls,\n"
      ".xlsx, .xlsm, .xlsb, ...); a file named on the line is searched whatever its\n"
      "name.\n"
      "\n"
      "  --sub TEXT    the cell must also contain each comma-separated item of TEXT;\n"
      "                --sub A --sub B is --sub A,B\n"
      "  --from COL    first column, letters A to IV (default A)\n"
      "  --to COL      last column (default IV); letters compare by character code,\n"
      "                lower case after upper, so --from b --to C is refused\n"
      "  --exact       the whole cell must equal KEYWORD; as in the window, this\n"
      "                also tells case and width apart (not with --sub)\n"
      "  --case        tell upper and lower case apart\n"
      "  --width       tell half-width and full-width characters apart\n"
      "  --trim        drop spaces (also full-width) around the keywords\n"
      "  --sheet NAME  search only worksheets of exactly this name; may be repeated\n"
      "  -r            also search the subfolders of a folder\n"
      "  --format F    tsv (default), csv or json\n"
      "  --index[=DB]  search through the index that tavrin-index keeps (DB, else\n"
      "                the user's cache folder): the same hits, read from the index\n"
      "                for files that have not changed since; DB may name a\n"
      "                database server (postgresql://host/db)\n"
      "  --index-fallback  with --index, search the files themselves when the index\n"
      "                cannot be used (say, its server is down); else that is an\n"
      "                error\n"
      "  -q, --quiet   no progress and no messages about single files; the exit\n"
      "                status still tells of them\n"
      "  --cells FILE  print every non-empty cell of FILE as SHEET<TAB>CELL<TAB>TEXT\n"
      "  -h, --help    this help\n"
      "  --version     the version\n"
      "  --            what follows is KEYWORD and PATH, even if it begins with \"-\"\n"
      "\n"
      "In KEYWORD, \"*\" stands for any run of characters and \"?\" for any one\n"
      "character; \"~*\", \"~?\" and \"~~\" stand for \"*\", \"?\" and \"~\" themselves.\n"
      "Sub keywords are plain text.\n"
      "\n"
      "Formats, one hit per line or record:\n"
      "  tsv   PATH<TAB>SHEET<TAB>COLUMN<TAB>ROW<TAB>TEXT; \\\\, \\t, \\n and \\r stand\n"
      "        for a backslash, tab, LF and CR, \\xHH for other control characters\n"
      "  csv   a header line, then RFC 4180 records, UTF-8 with a byte-order mark so\n"
      "        that the spreadsheet application opens Japanese text as it is\n"
      "  json  one JSON object per line: path, sheet, column, column_letters, row,\n"
      "        text\n"
      "\n"
      "Each workbook's hits are written as soon as it is searched; on a terminal,\n"
      "progress is shown on stderr. Exit status: 0 if a cell was found, 1 if none,\n"
      "2 after any error.\n"
      "\n"
      "Examples:\n"
      "  tavrin-find --sub 年少 --sub 比率 人口 ~/資料\n"
      "  tavrin-find -r --exact --format csv 合計 ~/資料 > hits.csv\n");
}

}  // namespace tavrin::cli
