#pragma once
// The command line of tavrin-find: what each argument means, and what is wrong with one that means nothing.
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/formats.h"
#include "search/search_window.h"

namespace tavrin::cli {

struct Options {
  Text keyword;
  Text sub;  // the window's one sub-keyword text: repeated --sub items joined with ","
  Text from = u"A", to = u"IV";
  // The window's four matching options (chkHantei), by what each asks of a match.
  bool exact = false;      // --exact: the whole cell equals the keyword
  bool matchCase = false;  // --case
  bool width = false;      // --width: half-width and full-width characters differ
  bool trim = false;       // --trim: spaces around the keywords are dropped
  std::vector<Text> sheets;
  bool recursive = false;
  bool quiet = false;
  Format format = Format::Tsv;
  // --index[=DB]: search through the index (DB, or the default file when empty).
  bool index = false;
  std::string indexDb;
  // --index-fallback: an index that cannot be used is said and the files searched without it, not an error.
  bool indexFallback = false;
  std::vector<std::string> paths;
};

enum class Action { Search, Help, Version, UsageError };

// The option's state in o, as the window's chkHantei(option) would give it.
bool HanteiOf(const Options& o, Hantei option);

struct Parsed {
  Action action = Action::Search;
  Options options;
  std::string error;  // for UsageError: what is wrong, in the message language
};

// args without the program name. "--name=value" is taken as "--name value"; "--" ends the options.
Parsed ParseOptions(const std::vector<std::string>& args);

// The text of --help and the short form shown after a usage error, in the message language.
std::string HelpText();
std::string UsageText();

}  // namespace tavrin::cli
