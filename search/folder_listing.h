#pragma once
// The files of one folder as the window's file list shows them, and as the command line searches a folder: the
// same function, so that both take the same workbooks in the same order.
#include <system_error>
#include <vector>

#include "base/text.h"

namespace tavrin {

// The plain files directly in folder, in list order: names compared ignoring case (simple case folding), ties by
// code point. Left out: hidden files (on Linux a name that begins with "." — which also hides the office suite's
// ".~lock." files; on Windows the hidden attribute) and the spreadsheet application's own lock files "~$...", which
// are never workbooks and which a workbook open elsewhere leaves beside it. A folder that cannot be read, also
// part-way, sets ec and gives what was read.
std::vector<Text> ListFolderFiles(const Text& folder, std::error_code& ec);

// The subfolders directly in folder, hidden ones and symbolic links left out, in the same order.
std::vector<Text> ListSubfolders(const Text& folder, std::error_code& ec);

// Both from one read of the folder (each of the two above reads it whole): on a file share each read of a folder
// costs round trips.
struct FolderEntries {
  std::vector<Text> files, folders;
};
FolderEntries ListFolder(const Text& folder, std::error_code& ec);

// True for a name the file list leaves out whatever its attributes: a lock file "~$..." (and on Linux any name
// that begins with ".").
bool IsHiddenName(const Text& name);

// Sorts names into list order; each name's folded key is made once.
void SortListOrder(std::vector<Text>& names);

}  // namespace tavrin
