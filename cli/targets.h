#pragma once
// The command line's paths turned into the run's steps: each folder expanded into its workbooks in the window's
// file list order (with -r, each subfolder's after them), each file named on the line taken as it is.
#include <string>
#include <vector>

#include "base/text.h"

namespace tavrin::cli {

// One step of the run in its order: a workbook to search, or a message about a folder, which is written where
// the folder's workbooks would have been.
struct Item {
  Text folder, name;  // the target as the run sets it: folder (with the separator) and file name
  std::string message;
  std::string about;  // the path the message is about
  bool IsMessage() const { return !about.empty(); }
  Text Path() const { return folder + name; }
};

// The steps for paths, in their order. A folder that cannot be read, also part-way, or that gives no workbook is a
// message step; the run goes on after it.
std::vector<Item> CollectItems(const std::vector<std::string>& paths, bool recursive);

}  // namespace tavrin::cli
