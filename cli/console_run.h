#pragma once
// The search on the command line: the window's own search run driven by the options, its hits streamed to stdout
// in the run's order, its messages in their place on stderr, and progress on a terminal.
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "cli/options.h"
#include "cli/terminal.h"
#include "search/xlapp.h"

namespace tavrin::cli {

// What the run needs of the engine beyond the object model; tests give a double of the application.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual xl::ApplicationFactory& Factory() = 0;
  // The run's workbooks, in its order, to be read ahead while earlier ones are searched, and the find it makes in
  // each, which the reader may match ahead.
  virtual void ReadAhead(const std::vector<std::string>& paths, const xl::FindArgs& find) = 0;
  // Why the latest failed Workbooks.Open failed, as the engine says it (English).
  virtual std::string LastOpenError() = 0;
  // Why the workbook the latest Workbooks.Open gave may lack cells of its file (damage the reader read past), as
  // the engine says it; empty when it read whole or the open failed.
  virtual std::string LastOpenDamage() { return std::string(); }
  // Searches through the index in the file `db` (the default one when empty) from now on, the sub keywords and
  // their options narrowing it further. Gives why it cannot (English), empty when it can.
  // The worksheets' names of a workbook of the run that the engine knows to hold no hit (through the index), which
  // the run then passes over without opening it; nullopt for a workbook to be opened and searched.
  virtual std::optional<std::vector<Text>> PassedOver(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Whether PassedOver would give names, for a run that needs none of them (no --sheet).
  virtual bool PassesOver(const std::string& path) { return PassedOver(path).has_value(); }
  virtual std::string UseIndex(const std::string& db, const Options& options) {
    (void)db, (void)options;
    return "this program has no index";
  }
};

// Searches as the options say and gives the exit status: 0 with hits, 1 without, 2 after any error.
int RunSearch(const Options& options, Engine& engine, const Console& console);

// The whole command line after the program name (but --cells, which the program handles itself): help, version
// and usage errors, else the search.
int FindMain(const std::vector<std::string>& args, Engine& engine, const Console& console);

}  // namespace tavrin::cli
