#pragma once
// tavrin-index: builds, refreshes, tells and forgets the index that tavrin-find --index and the window search
// through.
//
//   tavrin-index update [--db DB] [-r] [-q] PATH...
//   tavrin-index status [--db DB]
//   tavrin-index forget [--db DB] PATH...
#include <string>
#include <vector>

#include "cli/terminal.h"

namespace tavrin::cli {

// The whole command line after the program name; gives the exit status (0, or 2 after any error; an update also
// gives 2 when a workbook could not be read, as a search does).
int IndexMain(const std::vector<std::string>& args, const Console& console);

std::string IndexHelpText();

}  // namespace tavrin::cli
