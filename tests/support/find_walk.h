#pragma once
// A find walked as the search walks it: Find, then FindNext from each hit until the find comes back to its first
// cell, through the application's object model.
#include <vector>

#include "base/text.h"
#include "search/xlapp.h"

namespace tavrin::testing {

// The addresses of the cells found, at most `most` (a walk that never comes back stops there).
inline std::vector<Text> FindWalk(xl::Range& range, const xl::FindArgs& args, size_t most = 50) {
  std::vector<Text> addresses;
  auto cell = range.Find(args);
  while (cell && addresses.size() < most) {
    const Text address = *cell->Address();
    if (!addresses.empty() && address == addresses.front()) break;
    addresses.push_back(address);
    cell = range.FindNext(*cell);
  }
  return addresses;
}

}  // namespace tavrin::testing
